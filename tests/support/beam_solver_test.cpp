// The reference solver is only as good as its own checks: closed forms of one- and two-span
// beams, and the internal consistency of the values along a span.
#include "support/beam_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using kelvo::testsupport::Beam;
using kelvo::testsupport::Kind;
using kelvo::testsupport::Load;
using kelvo::testsupport::solve;

constexpr double kTol = 1e-11;  // closed forms against a long double solve
constexpr double kFree = 1e12;  // end flexibility of an end practically free to turn

Beam oneSpan(double L, double EI, double endLeft, double endRight) {
    return {{L}, {EI}, {0, 0}, endLeft, endRight};
}

TEST(BeamSolver, FixedSpanUnderUniformLoad) {
    const double L = 6, EI = 2, q = 3;
    const auto sol = solve(oneSpan(L, EI, 0, 0), {{Kind::uniform, 1, q}});
    EXPECT_NEAR(sol.supportMoment[0], -q * L * L / 12, kTol);
    EXPECT_NEAR(sol.supportMoment[1], -q * L * L / 12, kTol);
    EXPECT_NEAR(sol.supportReaction[0], q * L / 2, kTol);
    EXPECT_NEAR(sol.supportReaction[1], q * L / 2, kTol);
    EXPECT_NEAR(sol.moment(1, L / 2), q * L * L / 24, kTol);
    EXPECT_NEAR(sol.deflection(1, L / 2), q * L * L * L * L / (384 * EI), kTol);
    EXPECT_NEAR(sol.leftRotation[1], 0, kTol);
    EXPECT_NEAR(sol.rightRotation[1], 0, kTol);
}

TEST(BeamSolver, FixedSpanUnderPointLoad) {
    const double L = 6, EI = 3, P = 5, a = 2, b = L - a;
    const auto sol = solve(oneSpan(L, EI, 0, 0), {{Kind::point, 1, P, a}});
    EXPECT_NEAR(sol.supportMoment[0], -P * a * b * b / (L * L), kTol);
    EXPECT_NEAR(sol.supportMoment[1], -P * a * a * b / (L * L), kTol);
    EXPECT_NEAR(sol.supportReaction[0], P * b * b * (3 * a + b) / (L * L * L), kTol);
    EXPECT_NEAR(sol.shear(1, a, -1) - sol.shear(1, a, +1), P, kTol);
    // Deflection under the load of a fixed-ended span: P a^3 b^3 / (3 EI L^3).
    EXPECT_NEAR(sol.deflection(1, a), P * a * a * a * b * b * b / (3 * EI * L * L * L), kTol);
}

TEST(BeamSolver, SimplySupportedSpanUnderUniformLoad) {
    const double L = 4, EI = 2, q = 3;
    const auto sol = solve(oneSpan(L, EI, kFree, kFree), {{Kind::uniform, 1, q}});
    constexpr double kLoose = 1e-9;  // the ends still carry a moment of order 1/kFree
    EXPECT_NEAR(sol.supportMoment[0], 0, kLoose);
    EXPECT_NEAR(sol.moment(1, L / 2), q * L * L / 8, kLoose);
    EXPECT_NEAR(sol.deflection(1, L / 2), 5 * q * L * L * L * L / (384 * EI), kLoose);
    EXPECT_NEAR(sol.leftRotation[1], -q * L * L * L / (24 * EI), kLoose);
    EXPECT_NEAR(sol.rightRotation[1], q * L * L * L / (24 * EI), kLoose);
    EXPECT_NEAR(sol.leftRotation[1], kFree * sol.supportMoment[0], kLoose);
}

TEST(BeamSolver, ProppedCantileverUnderUniformLoad) {
    const double L = 5, EI = 4, q = 2;
    const auto sol = solve(oneSpan(L, EI, 0, kFree), {{Kind::uniform, 1, q}});
    EXPECT_NEAR(sol.supportMoment[0], -q * L * L / 8, 1e-9);
    EXPECT_NEAR(sol.supportReaction[0], 5 * q * L / 8, 1e-9);
    EXPECT_NEAR(sol.supportReaction[1], 3 * q * L / 8, 1e-9);
}

TEST(BeamSolver, SettledEndOfFixedSpan) {
    const double L = 3, EI = 7, d = 0.01;
    const auto sol = solve(oneSpan(L, EI, 0, 0), {{Kind::settlement, 1, d}});
    EXPECT_NEAR(sol.supportMoment[0], -6 * EI * d / (L * L), kTol);
    EXPECT_NEAR(sol.supportMoment[1], 6 * EI * d / (L * L), kTol);
    EXPECT_NEAR(sol.supportReaction[0], 12 * EI * d / (L * L * L), kTol);
    EXPECT_NEAR(sol.supportReaction[1], -12 * EI * d / (L * L * L), kTol);
    EXPECT_EQ(sol.settlement[1], d);
    EXPECT_NEAR(sol.deflection(1, L), d, kTol);
}

// Two spans of 4, EI 1, fixed ends, the middle support a spring of flexibility 1, a load of 1
// on both spans: moments -80/33, -8/33, -80/33 and reactions 28/11, 32/11, 28/11.
TEST(BeamSolver, TwoSpansOnAnElasticMiddleSupport) {
    const Beam beam{{4, 4}, {1, 1}, {0, 1, 0}, 0, 0};
    const auto sol = solve(beam, {{Kind::uniform, 1, 1}, {Kind::uniform, 2, 1}});
    EXPECT_NEAR(sol.supportMoment[0], -80.0 / 33, kTol);
    EXPECT_NEAR(sol.supportMoment[1], -8.0 / 33, kTol);
    EXPECT_NEAR(sol.supportMoment[2], -80.0 / 33, kTol);
    EXPECT_NEAR(sol.supportReaction[0], 28.0 / 11, kTol);
    EXPECT_NEAR(sol.supportReaction[1], 32.0 / 11, kTol);
    EXPECT_NEAR(sol.settlement[1], 32.0 / 11, kTol);
    EXPECT_NEAR(sol.deflection(1, 4), 32.0 / 11, kTol);
    EXPECT_NEAR(sol.deflection(2, 0), 32.0 / 11, kTol);
}

TEST(BeamSolver, FullLinearLoadEqualsUniformLoad) {
    const Beam beam{{3, 5}, {2, 1}, {0, 0.1, 0}, 0.2, 0};
    const auto uniform = solve(beam, {{Kind::uniform, 2, 3}});
    const auto linear = solve(beam, {{Kind::linear, 2, 3, 0, 3, 5}});
    for (double x : {0.0, 1.3, 2.5, 4.9}) {
        EXPECT_NEAR(linear.moment(2, x), uniform.moment(2, x), kTol);
        EXPECT_NEAR(linear.shear(2, x), uniform.shear(2, x), kTol);
        EXPECT_NEAR(linear.deflection(2, x), uniform.deflection(2, x), kTol);
    }
}

// Along random beams: the moment is continuous over every support and jumps by a couple, the
// shear jumps by a force and by each reaction, the deflection meets the settlements, and the
// span's end values agree with the arrays.
TEST(BeamSolver, ValuesAlongSpansAreConsistent) {
    std::mt19937_64 rng(20261222);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 1 + trial % 5;
        const Beam beam = kelvo::testsupport::randomBeam(rng, n);
        std::vector<Load> loads;
        for (Kind kind :
             {Kind::uniform, Kind::point, Kind::couple, Kind::linear, Kind::settlement}) {
            loads.push_back(kelvo::testsupport::randomLoad(rng, beam, kind));
        }
        const auto sol = solve(beam, loads);
        double scale = 1;
        for (int j = 0; j <= n; ++j) {
            scale = std::max(scale, std::fabs(sol.supportReaction[j]));
        }
        const double tol = 1e-10 * scale * 100;
        for (int s = 1; s <= n; ++s) {
            const double L = beam.spanLength[s - 1];
            EXPECT_NEAR(sol.moment(s, 0, -1), sol.supportMoment[s - 1], tol);
            EXPECT_NEAR(sol.shear(s, 0, -1), sol.leftShear[s], tol);
            EXPECT_NEAR(sol.deflection(s, 0), sol.settlement[s - 1], tol);
            EXPECT_NEAR(sol.deflection(s, L), sol.settlement[s], tol);
            EXPECT_NEAR(sol.moment(s, L, +1), sol.supportMoment[s], tol);
            if (s < n) {
                EXPECT_NEAR(sol.leftShear[s + 1] - sol.rightShear[s], sol.supportReaction[s], tol);
            }
        }
        EXPECT_NEAR(sol.supportReaction[0], sol.leftShear[1], tol);
        EXPECT_NEAR(sol.supportReaction[n], -sol.rightShear[n], tol);
        for (const Load& load : loads) {
            if (load.kind == Kind::point) {
                EXPECT_NEAR(sol.shear(load.span, load.position, -1) -
                                sol.shear(load.span, load.position, +1),
                            load.value, tol);
            } else if (load.kind == Kind::couple) {
                EXPECT_NEAR(sol.moment(load.span, load.position, +1) -
                                sol.moment(load.span, load.position, -1),
                            load.value, tol);
            }
        }
    }
}

}  // namespace

// A linear load that ends on the right support in double (0.7 + 0.3 == 1.0) misses it by about
// 5e-17 in long double; the load points snap onto the support instead of making an element of
// that length, which would leave the reactions off balance by orders of magnitude.
TEST(BeamSolver, LinearLoadEndingOnTheSupportWithinRounding) {
    const Beam beam{{2, 1}, {1, 1}, {0, 0, 0}, 0, 0};
    const double p1 = 2, p2 = 5, c = 0.3;
    const auto sol = solve(beam, {{Kind::linear, 2, p1, 0.7, p2, c}});
    const double total = sol.supportReaction[0] + sol.supportReaction[1] + sol.supportReaction[2];
    EXPECT_NEAR(total, (p1 + p2) * c / 2, kTol);
}

TEST(BeamSolver, LinearLoadOfNoLengthCarriesNothing) {
    const Beam beam{{2, 1}, {1, 1}, {0, 0, 0}, 0, 0};
    const auto sol = solve(beam, {{Kind::linear, 2, 3, 0.5, 4, 0}});
    for (double moment : sol.supportMoment) {
        EXPECT_EQ(moment, 0.0);
    }
}
