// Square matrix kernel: Gauss-Jordan inversion with full pivoting (pivot order, signed pivot
// product, singular flag, the allocation failure), products, copy and zeroing.
#include "matrix/matrix.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kelvo/kelvo.h"

namespace {

constexpr double kRoundoff = 1e-13;  // inverse of a well-conditioned matrix of order <= 6

std::vector<double> identity(int m) {
    std::vector<double> a(static_cast<std::size_t>(m * m), 0.0);
    for (int i = 0; i < m; ++i) {
        a[static_cast<std::size_t>(i * m + i)] = 1.0;
    }
    return a;
}

// Determinant by elimination with partial pivoting in long double, for the magnitude check.
long double determinant(std::vector<double> a, int m) {
    std::vector<long double> b(a.begin(), a.end());
    long double det = 1;
    for (int k = 0; k < m; ++k) {
        int best = k;
        for (int r = k + 1; r < m; ++r) {
            if (std::fabs(b[r * m + k]) > std::fabs(b[best * m + k])) {
                best = r;
            }
        }
        if (best != k) {
            for (int c = 0; c < m; ++c) {
                std::swap(b[k * m + c], b[best * m + c]);
            }
            det = -det;
        }
        det *= b[k * m + k];
        for (int r = k + 1; r < m; ++r) {
            const long double f = b[r * m + k] / b[k * m + k];
            for (int c = k; c < m; ++c) {
                b[r * m + c] -= f * b[k * m + c];
            }
        }
    }
    return det;
}

struct Inversion {
    std::vector<double> matrix;
    double pivotProduct = -99;
    int singular = 0;
};

Inversion invert(std::vector<double> a, int m, int singularBefore = 0) {
    Inversion result{std::move(a), -99, singularBefore};
    MATINV(result.matrix.data(), m, &result.pivotProduct, &result.singular);
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
    return result;
}

TEST(MatrixInverse, IdentityStaysAndPivotProductIsOne) {
    const Inversion r = invert(identity(4), 4);
    EXPECT_EQ(r.matrix, identity(4));
    EXPECT_EQ(r.pivotProduct, 1.0);
    EXPECT_EQ(r.singular, 0);
}

// The 1 at (1, 0) is met before the 1 at (0, 1) (columns outer), and the row swap does not
// change the sign of the product: +1 although the determinant is -1.
TEST(MatrixInverse, ExchangeMatrixPivotsAtRowOneColumnZero) {
    const Inversion r = invert({0, 1, 1, 0}, 2);
    EXPECT_EQ(r.matrix, (std::vector<double>{0, 1, 1, 0}));
    EXPECT_EQ(r.pivotProduct, 1.0);
}

// -2 ties the diagonal 2 in magnitude and does not replace it: pivots 2 then 2, product +4.
// Had the -2 been taken, the product would be -4.
TEST(MatrixInverse, DiagonalWinsATieInMagnitude) {
    const Inversion r = invert({2, -2, 1, 1}, 2);
    EXPECT_EQ(r.pivotProduct, 4.0);
    EXPECT_EQ(r.matrix, (std::vector<double>{0.25, 0.5, -0.25, 0.5}));
}

TEST(MatrixInverse, OrderOne) {
    Inversion r = invert({4}, 1);
    EXPECT_EQ(r.matrix[0], 0.25);
    EXPECT_EQ(r.pivotProduct, 4.0);
    r = invert({-8}, 1);
    EXPECT_EQ(r.matrix[0], -0.125);
    EXPECT_EQ(r.pivotProduct, -8.0);
}

// The threshold is absolute and strict: a magnitude of exactly 1e-20 is still a pivot.
TEST(MatrixInverse, SingularBelowAbsoluteThreshold) {
    for (double tiny : {9.9e-21, -9.9e-21, 0.0}) {
        const Inversion r = invert({tiny}, 1);
        EXPECT_EQ(r.singular, 1) << tiny;
        EXPECT_EQ(r.pivotProduct, 0.0) << tiny;
    }
    const Inversion r = invert({1e-20}, 1);
    EXPECT_EQ(r.singular, 0);
    EXPECT_EQ(r.pivotProduct, 1e-20);
    EXPECT_EQ(r.matrix[0], 1.0 / 1e-20);
}

TEST(MatrixInverse, RowOfZerosIsSingular) {
    const Inversion r = invert({1, 2, 3, 0, 0, 0, 4, 5, 7}, 3);
    EXPECT_EQ(r.singular, 1);
    EXPECT_EQ(r.pivotProduct, 0.0);
}

// The flag is only ever set: a matrix that inverts leaves whatever the caller put there.
TEST(MatrixInverse, NeverClearsTheSingularFlag) {
    const Inversion r = invert({3, 1, 1, 2}, 2, 1);
    EXPECT_EQ(r.singular, 1);
    EXPECT_DOUBLE_EQ(r.pivotProduct, 5.0);
}

// Random matrices whose largest entries lie off the diagonal, so that rows and columns are
// interchanged at most steps: the product with the original is the identity, and the pivot
// product is the determinant up to its sign.
TEST(MatrixInverse, RandomMatricesWithInterchanges) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> entry(-10, 10);
    for (int m = 2; m <= 6; ++m) {
        for (int trial = 0; trial < 5; ++trial) {
            std::vector<double> a(static_cast<std::size_t>(m * m));
            for (double& v : a) {
                v = entry(rng);
            }
            // A dominant entry in a permuted place of every row keeps the matrix regular.
            for (int i = 0; i < m; ++i) {
                a[static_cast<std::size_t>(i * m + (i + 1 + trial) % m)] += 40 + i;
            }
            Inversion r = invert(a, m);
            std::vector<double> product(a.size());
            PRODMAT(a.data(), r.matrix.data(), product.data(), m);
            const std::vector<double> unit = identity(m);
            for (std::size_t e = 0; e < a.size(); ++e) {
                EXPECT_NEAR(product[e], unit[e], kRoundoff) << "order " << m << " element " << e;
            }
            const double det = static_cast<double>(determinant(a, m));
            EXPECT_NEAR(std::fabs(r.pivotProduct), std::fabs(det), 1e-12 * std::fabs(det));
            EXPECT_EQ(r.singular, 0);
        }
    }
}

// Order 0: no elements, no allocation (a failing allocator must not be called), product 1.
TEST(MatrixInverse, OrderZeroTouchesAndAllocatesNothing) {
    const auto previous = kelvo::testing::setIndexAllocator(
        [](std::size_t, std::size_t) -> void* { return nullptr; });
    double pivotProduct = -5;
    int singular = 3;
    MATINV(nullptr, 0, &pivotProduct, &singular);
    kelvo::testing::setIndexAllocator(previous);
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
    EXPECT_EQ(pivotProduct, 1.0);
    EXPECT_EQ(singular, 3);
}

// Runs MATINV in a child process whose standard output is a pipe; returns what the child wrote
// and its wait status.
struct ChildResult {
    std::string output;
    int status = 0;
};

// Index allocators for the child: the first fails, or the first succeeds (from a static buffer,
// so that nothing is left on the heap when the process ends) and the second fails.
std::array<int, 8> gFirstArray{};
int gAllocations = 0;
void* failFirst(std::size_t, std::size_t) {
    return nullptr;
}
void* failSecond(std::size_t, std::size_t) {
    return gAllocations++ == 0 ? gFirstArray.data() : nullptr;
}

ChildResult invertInChild(kelvo::testing::IndexAllocator allocator) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::fflush(stdout);  // nothing of the parent's buffer may reach the child's output
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[1]);
        kelvo::testing::setIndexAllocator(allocator);
        std::array<double, 4> a{2, 1, 1, 2};
        double pivotProduct = 0;
        int singular = 0;
        MATINV(a.data(), 2, &pivotProduct, &singular);
        _exit(42);  // MATINV returned: not the expected behaviour
    }
    close(pipeEnds[1]);
    ChildResult result;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    waitpid(child, &result.status, 0);
    return result;
}

// The message, with the e acute as the single byte 0x82 and no line end, on standard output,
// then exit status 1.
TEST(MatrixInverseDeathTest, AllocationFailurePrintsMessageAndExitsWithOne) {
    for (auto allocator : {&failFirst, &failSecond}) {
        const ChildResult r = invertInChild(allocator);
        EXPECT_EQ(r.output, std::string("erreur d'allocation m\x82moire"));
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_EQ(WEXITSTATUS(r.status), 1);
    }
}

TEST(MatrixProduct, TwoByTwo) {
    std::array<double, 4> a{1, 2, 3, 4}, b{5, 6, 7, 8}, p{};
    PRODMAT(a.data(), b.data(), p.data(), 2);
    EXPECT_EQ(p, (std::array<double, 4>{19, 22, 43, 50}));
}

// Sums run over k in increasing order from 0.0: ((0 + 1e16) + 1) - 1e16 is 0 in doubles, while
// any other order that adds the 1 last would give 1.
TEST(MatrixProduct, SumsInIncreasingOrder) {
    std::array<double, 9> a{1e16, 1, -1e16, 0, 0, 0, 0, 0, 0};
    std::array<double, 9> b{1, 0, 0, 1, 0, 0, 1, 0, 0};
    std::array<double, 9> p{};
    PRODMAT(a.data(), b.data(), p.data(), 3);
    EXPECT_EQ(p[0], 0.0);
    std::array<double, 3> result{}, vector{1, 1, 1};
    kelvo::PRODVEC(result, a, vector, 3);
    EXPECT_EQ(result[0], 0.0);
}

TEST(MatrixVectorProduct, RowTimesVector) {
    const std::array<double, 4> a{1, 2, 3, 4};
    const std::array<double, 2> v{5, -1};
    std::array<double, 2> r{};
    kelvo::PRODVEC(r, a, v, 2);
    EXPECT_EQ(r, (std::array<double, 2>{3, 11}));
}

TEST(MatrixCopyAndZero, CopyAndZeroWholeMatrix) {
    std::array<double, 9> source{1, 2, 3, 4, 5, 6, 7, 8, 9}, target{};
    COPYMAT(source.data(), target.data(), 3);
    EXPECT_EQ(target, source);
    std::array<double, 10> z{};
    z.fill(-0.0);
    ZEROMAT(z.data(), 3);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(z[i], 0.0);
        EXPECT_FALSE(std::signbit(z[i])) << i;  // +0.0, not the -0.0 that was there
    }
    EXPECT_TRUE(std::signbit(z[9]));  // one past the matrix is untouched
}

TEST(MatrixCopyAndZero, OrderZeroTouchesNothing) {
    std::array<double, 2> a{3, 4}, b{5, 6}, p{7, 8};
    PRODMAT(a.data(), b.data(), p.data(), 0);
    EXPECT_EQ(p, (std::array<double, 2>{7, 8}));
    COPYMAT(a.data(), b.data(), 0);
    EXPECT_EQ(b, (std::array<double, 2>{5, 6}));
    ZEROMAT(a.data(), 0);
    EXPECT_EQ(a, (std::array<double, 2>{3, 4}));
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
}

}  // namespace
