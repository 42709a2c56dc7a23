// The polynomials of the span extremes: a fit from six values reproduces a quintic, a
// restatement on a sub-interval is the same function there, and the sign changes found are
// exactly those of polynomials built from their roots (odd multiplicities counted once, even
// ones not at all, values within rounding of zero at an end not taken as a change).
#include "model/engine/polynomial.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace en = kelvo::engine;

// The polynomial with the given roots (each as often as listed) and leading coefficient k.
en::Poly fromRoots(const std::vector<double>& roots, double k = 1.0) {
    en::Poly p{};
    p[0] = k;
    std::size_t degree = 0;
    for (double r : roots) {
        // p *= (u - r)
        for (std::size_t j = ++degree; j > 0; --j) {
            p[j] = p[j - 1] - r * p[j];
        }
        p[0] = -r * p[0];
    }
    return p;
}

TEST(Polynomials, AFitFromSixValuesIsTheQuintic) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        en::Poly p{};
        for (double& c : p) {
            c = coefficient(rng);
        }
        std::array<double, en::kPolyTerms> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = en::evaluate(p, en::fitNodes()[i]);
        }
        const en::Poly fit = en::fitPoly(values);
        for (double u = -1.0; u <= 1.0; u += 0.125) {
            EXPECT_NEAR(en::evaluate(fit, u), en::evaluate(p, u), 1e-14) << "trial " << trial;
        }
    }
    // A straight line comes out of degree one: the higher coefficients are rounding.
    std::array<double, en::kPolyTerms> line{};
    for (std::size_t i = 0; i < line.size(); ++i) {
        line[i] = 3.0 - 0.7 * en::fitNodes()[i];
    }
    EXPECT_EQ(en::degree(en::fitPoly(line)), 1);
}

TEST(Polynomials, ARestatementOnASubIntervalIsTheSameFunction) {
    const en::Poly p = fromRoots({-0.8, -0.1, 0.35, 0.6, 0.95}, 2.5);
    const double alpha = 0.3;  // the sub-interval [-0.1, 0.7] of [-1, 1]: u = alpha + beta v
    const double beta = 0.4;
    const en::Poly q = en::compose(p, alpha, beta);
    for (double v = -1.0; v <= 1.0; v += 0.1) {
        EXPECT_NEAR(en::evaluate(q, v), en::evaluate(p, alpha + beta * v), 1e-14);
    }
}

struct RootCase {
    std::string name;
    std::vector<double> roots;     // with their multiplicities
    std::vector<double> expected;  // the sign changes in (-1, 1)
    // A root of multiplicity m lies where the polynomial is within rounding of 0, about
    // eps^(1/m) around it; the contribution there is rounding either way.
    double tolerance = 1e-12;
};

void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.name;
}

class SignChanges : public testing::TestWithParam<RootCase> {};

TEST_P(SignChanges, AreTheOddRootsInside) {
    const RootCase& c = GetParam();
    const en::Poly p = fromRoots(c.roots);
    std::vector<double> found;
    en::signChanges(p, -1.0, 1.0, found);
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(found[i], c.expected[i], c.tolerance) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    SignChanges,
    testing::Values(RootCase{"none", {}, {}},
                    RootCase{"line", {0.25}, {0.25}},
                    RootCase{"quadraticBothInside", {-0.5, 0.7}, {-0.5, 0.7}},
                    RootCase{"doubleRootTouches", {0.2, 0.2}, {}},
                    RootCase{"tripleRootChanges", {0.2, 0.2, 0.2}, {0.2}, 1e-5},
                    RootCase{"cubicOneOutside", {-0.9, 0.1, 1.7}, {-0.9, 0.1}},
                    RootCase{
                        "fiveClose", {-0.61, -0.6, 0.0, 0.6, 0.61}, {-0.61, -0.6, 0.0, 0.6, 0.61}},
                    RootCase{"rootsAtTheEnds", {-1.0, 1.0, 0.3}, {0.3}},
                    RootCase{"quarticTwoDouble", {-0.4, -0.4, 0.5, 0.5}, {}}),
    [](const testing::TestParamInfo<RootCase>& param) { return param.param.name; });

// A contribution that vanishes at a rigid support by its last bits: a value of rounding size of
// the wrong sign at the end is no sign change inside.
TEST(SignChanges, RoundingAtAnEndIsNoChange) {
    en::Poly p = fromRoots({-1.0, 0.4}, 1e-3);
    p[0] += 1e-20;
    std::vector<double> found;
    en::signChanges(p, -1.0, 1.0, found);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_NEAR(found[0], 0.4, 1e-12);
}

}  // namespace
