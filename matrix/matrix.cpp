#include "matrix/matrix.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelvo {
namespace {

void* zeroFilled(std::size_t count, std::size_t size) {
    return std::calloc(count, size);
}

testing::IndexAllocator gIndexAllocator = &zeroFilled;

struct PivotPosition {
    int row;
    int column;
};

std::size_t at(int row, int column, int m) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(m) +
           static_cast<std::size_t>(column);
}

// CHERCHE_PIVOT: columns outer, rows inner, over the trailing block from (k, k); only a strictly
// larger magnitude replaces the candidate, so the diagonal wins every tie and, among the rest,
// the element met first. A NaN never replaces the candidate and, as candidate, is never replaced.
PivotPosition CHERCHE_PIVOT(std::span<const double> a, int m, int k) {
    PivotPosition best{k, k};
    double bestMagnitude = std::fabs(a[at(k, k, m)]);
    for (int c = k; c < m; ++c) {
        for (int r = k; r < m; ++r) {
            const double magnitude = std::fabs(a[at(r, c, m)]);
            if (magnitude > bestMagnitude) {
                bestMagnitude = magnitude;
                best = {r, c};
            }
        }
    }
    return best;
}

void ECHANGE_LIGNES(std::span<double> a, int m, int first, int second) {
    for (int c = 0; c < m; ++c) {
        const double kept = a[at(first, c, m)];
        a[at(first, c, m)] = a[at(second, c, m)];
        a[at(second, c, m)] = kept;
    }
}

void ECHANGE_COLONNES(std::span<double> a, int m, int first, int second) {
    for (int r = 0; r < m; ++r) {
        const double kept = a[at(r, first, m)];
        a[at(r, first, m)] = a[at(r, second, m)];
        a[at(r, second, m)] = kept;
    }
}

[[noreturn]] void failAllocation() {
    // The é is byte 0x82, as in the DOS code pages 437 and 850; no line end.
    std::fputs("erreur d'allocation m\x82moire", stdout);
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

Status checkMatrixOrder(int matrixOrder) {
    return matrixOrder < 0 ? Status::matrixOrderNegative : Status::ok;
}

void MATINV(std::span<double> a, int m, double& pivotProduct, int& singular) {
    if (m == 0) {
        // Nothing to eliminate and nothing to allocate (a zero-byte allocation may return null).
        pivotProduct = 1.0;
        return;
    }
    const auto count = static_cast<std::size_t>(m);
    int* pivotRow = static_cast<int*>(gIndexAllocator(count, sizeof(int)));
    int* pivotColumn = static_cast<int*>(gIndexAllocator(count, sizeof(int)));
    if (pivotRow == nullptr || pivotColumn == nullptr) {
        failAllocation();
    }
    pivotProduct = 1.0;
    bool stopped = false;
    for (int k = 0; k < m; ++k) {
        const PivotPosition found = CHERCHE_PIVOT(a, m, k);
        pivotRow[k] = found.row;
        pivotColumn[k] = found.column;
        const double pivot = a[at(found.row, found.column, m)];
        if (std::fabs(pivot) < 1e-20) {
            singular = 1;
            pivotProduct = 0.0;
            stopped = true;
            break;
        }
        pivotProduct = pivotProduct * pivot;
        if (found.row != k) {
            ECHANGE_LIGNES(a, m, k, found.row);
        }
        if (found.column != k) {
            ECHANGE_COLONNES(a, m, k, found.column);
        }
        a[at(k, k, m)] = 1.0;
        for (int c = 0; c < m; ++c) {
            a[at(k, c, m)] = a[at(k, c, m)] / pivot;
        }
        for (int j = 0; j < m; ++j) {
            if (j == k) {
                continue;
            }
            const double t = a[at(j, k, m)];
            a[at(j, k, m)] = 0.0;
            for (int c = 0; c < m; ++c) {
                a[at(j, c, m)] = a[at(j, c, m)] - a[at(k, c, m)] * t;
            }
        }
    }
    if (!stopped) {
        // Undo the interchanges in reverse order: a row swap of the matrix becomes a column swap
        // of its inverse, and a column swap a row swap.
        for (int k = m - 1; k >= 0; --k) {
            if (pivotRow[k] != k) {
                ECHANGE_COLONNES(a, m, k, pivotRow[k]);
            }
            if (pivotColumn[k] != k) {
                ECHANGE_LIGNES(a, m, k, pivotColumn[k]);
            }
        }
    }
    std::free(pivotRow);
    std::free(pivotColumn);
}

void PRODMAT(std::span<const double> a,
             std::span<const double> b,
             std::span<double> product,
             int m) {
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            double sum = 0.0;
            for (int k = 0; k < m; ++k) {
                sum = sum + a[at(i, k, m)] * b[at(k, j, m)];
            }
            product[at(i, j, m)] = sum;
        }
    }
}

void COPYMAT(const double* source, double* target, int m) {
    const std::size_t count = squareSize(m);
    for (std::size_t i = 0; i < count; ++i) {
        target[i] = source[i];
    }
}

void ZEROMAT(std::span<double> matrix, int m) {
    const std::size_t count = squareSize(m);
    for (std::size_t i = 0; i < count; ++i) {
        matrix[i] = 0.0;
    }
}

void PRODVEC(std::span<double> result,
             std::span<const double> matrix,
             std::span<const double> vector,
             int m) {
    // Two rows per pass: each row keeps its own sum, formed over j in increasing order exactly
    // as for a row alone, and the two independent sums let the adds of one row fill the
    // latency of the other.
    if (m <= 0) {
        return;
    }
    const auto order = static_cast<std::size_t>(m);
    const double* x = vector.data();
    std::size_t i = 0;
    for (; i + 1 < order; i += 2) {
        const double* first = matrix.data() + i * order;
        const double* second = first + order;
        double sumFirst = 0.0;
        double sumSecond = 0.0;
        for (std::size_t j = 0; j < order; ++j) {
            sumFirst = sumFirst + x[j] * first[j];
            sumSecond = sumSecond + x[j] * second[j];
        }
        result[i] = sumFirst;
        result[i + 1] = sumSecond;
    }
    if (i < order) {
        const double* last = matrix.data() + i * order;
        double sum = 0.0;
        for (std::size_t j = 0; j < order; ++j) {
            sum = sum + x[j] * last[j];
        }
        result[i] = sum;
    }
}

namespace testing {
IndexAllocator setIndexAllocator(IndexAllocator allocator) {
    const IndexAllocator previous = gIndexAllocator;
    gIndexAllocator = allocator;
    return previous;
}
}  // namespace testing

}  // namespace kelvo
