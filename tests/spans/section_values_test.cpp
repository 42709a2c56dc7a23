// The five values of one run at a section: closed forms of the simply supported span for each
// kind of load, the jumps at a force or a couple, the part of the support moments and
// settlements, and the abscissae of the sections.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "spans/spans.h"

namespace {

using kelvo::SectionInput;
using kelvo::SectionValues;

constexpr double kRoundoff = 1e-12;

struct Load {
    std::array<double, 9> row{};
    Load(double kind, double value, double position = 0, double endValue = 0, double length = 0) {
        row[kelvo::loadKind] = kind;
        row[kelvo::loadSpan] = 1.0;
        row[kelvo::loadValue] = value;
        row[kelvo::loadPosition] = position;
        row[kelvo::loadEndValue] = endValue;
        row[kelvo::loadLength] = length;
        row[kelvo::loadCategory] = 1.0;
    }
};

SectionValues at(const Load& load,
                 double L,
                 double x,
                 double EI,
                 double R0,
                 bool onSpan = true,
                 double Ml = 0,
                 double Mr = 0,
                 double Dl = 0,
                 double Dr = 0) {
    return kelvo::sectionValues(
        SectionInput{L, x, EI, onSpan, kelvo::LoadRow(load.row), R0, Ml, Mr, Dl, Dr});
}

void expectSame(const SectionValues& a, const SectionValues& b, double tolerance) {
    EXPECT_NEAR(a.momentLeft, b.momentLeft, tolerance);
    EXPECT_NEAR(a.momentRight, b.momentRight, tolerance);
    EXPECT_NEAR(a.shearLeft, b.shearLeft, tolerance);
    EXPECT_NEAR(a.shearRight, b.shearRight, tolerance);
    EXPECT_NEAR(a.deflection, b.deflection, tolerance);
}

TEST(SectionValues, UniformLoadClosedForms) {
    const double q = 3, L = 6, EI = 2;
    const Load load(1.0, q);
    const SectionValues mid = at(load, L, L / 2, EI, q * L / 2);
    EXPECT_DOUBLE_EQ(mid.deflection, 5 * q * L * L * L * L / (384 * EI));
    EXPECT_DOUBLE_EQ(mid.momentLeft, q * L * L / 8);
    EXPECT_EQ(mid.momentRight, mid.momentLeft);
    EXPECT_EQ(mid.shearLeft, 0.0);
    const SectionValues start = at(load, L, 0, EI, q * L / 2);
    EXPECT_EQ(start.shearLeft, q * L / 2);
    EXPECT_EQ(start.deflection, 0.0);
    EXPECT_EQ(at(load, L, L, EI, q * L / 2).deflection, 0.0);
}

TEST(SectionValues, ForceShearJumpsOnlyWithinTheTolerance) {
    const double P = 5, L = 6, a = 2, EI = 1, R0 = P * (L - a) / L;
    const Load load(2.0, P, a);
    const SectionValues on = at(load, L, 2.00005, EI, R0);
    EXPECT_EQ(on.shearLeft, R0);
    EXPECT_EQ(on.shearRight, R0 - P);
    const SectionValues past = at(load, L, 2.0002, EI, R0);
    EXPECT_EQ(past.shearLeft, R0 - P);
    EXPECT_EQ(past.shearRight, R0 - P);
    const SectionValues before = at(load, L, 1.9998, EI, R0);
    EXPECT_EQ(before.shearLeft, R0);
    EXPECT_EQ(before.shearRight, R0);
    // Under the force: M = P a b / L, y = P a^2 b^2 / (3 EI L).
    const SectionValues under = at(load, L, a, EI, R0);
    EXPECT_DOUBLE_EQ(under.momentLeft, P * a * (L - a) / L);
    EXPECT_DOUBLE_EQ(under.deflection, P * a * a * (L - a) * (L - a) / (3 * EI * L));
    // Both branches meet under the force (the deflection line has a finite slope there).
    const double e = 1e-9;
    EXPECT_NEAR(at(load, L, a - e, EI, R0).deflection, at(load, L, a + e, EI, R0).deflection, 1e-7);
}

TEST(SectionValues, CoupleJumpsTheMomentAtItsSection) {
    const double m = 4, L = 6, a = 3, EI = 2, R0 = -m / L;
    const Load load(3.0, m, a);
    const SectionValues on = at(load, L, 3.0, EI, R0);
    EXPECT_DOUBLE_EQ(on.momentRight - on.momentLeft, m);
    EXPECT_EQ(on.shearLeft, R0);
    EXPECT_EQ(on.shearRight, R0);
    // The moment is -m x / L left of the couple and m (L - x) / L right of it.
    EXPECT_DOUBLE_EQ(at(load, L, 1.5, EI, R0).momentLeft, -m * 1.5 / L);
    EXPECT_DOUBLE_EQ(at(load, L, 4.5, EI, R0).momentLeft, m * 1.5 / L);
    // A couple at mid-span bends the span antisymmetrically: no deflection at the couple,
    // opposite deflections at the quarter points, none at the supports.
    EXPECT_NEAR(on.deflection, 0.0, kRoundoff);
    EXPECT_NEAR(at(load, L, 1.5, EI, R0).deflection, -at(load, L, 4.5, EI, R0).deflection,
                kRoundoff);
    EXPECT_NEAR(at(load, L, L, EI, R0).deflection, 0.0, kRoundoff);
}

TEST(SectionValues, FullLengthLinearLoadEqualsAUniformLoad) {
    const double q = 2.5, L = 7, EI = 3;
    const Load linear(4.0, q, 0.0, q, L);
    const Load uniform(1.0, q);
    for (int i = 0; i <= 14; ++i) {
        const double x = i * L / 14;
        expectSame(at(linear, L, x, EI, 0.0), at(uniform, L, x, EI, q * L / 2), 1e-11);
    }
}

TEST(SectionValues, LinearLoadIsContinuousAndVanishesAtTheSupports) {
    const double L = 8, EI = 1.5, a = 2, c = 3.5;
    const Load load(4.0, 3.0, a, -1.0, c);
    EXPECT_NEAR(at(load, L, 0, EI, 0).deflection, 0.0, kRoundoff);
    EXPECT_NEAR(at(load, L, L, EI, 0).deflection, 0.0, 1e-11);
    EXPECT_NEAR(at(load, L, L, EI, 0).momentLeft, 0.0, kRoundoff);
    const double e = 1e-9;
    for (double x : {a, a + c}) {
        const SectionValues lo = at(load, L, x - e, EI, 0);
        const SectionValues hi = at(load, L, x + e, EI, 0);
        EXPECT_NEAR(lo.momentLeft, hi.momentLeft, 1e-7) << x;
        EXPECT_NEAR(lo.shearLeft, hi.shearLeft, 1e-7) << x;
        EXPECT_NEAR(lo.deflection, hi.deflection, 1e-7) << x;
    }
    // Equilibrium of the simply supported span: the shears at the ends differ by the load.
    const double W = (3.0 + -1.0) * c / 2;
    EXPECT_NEAR(at(load, L, 0, EI, 0).shearLeft - at(load, L, L, EI, 0).shearLeft, W, kRoundoff);
    // Beyond the span the load itself gives nothing.
    const SectionValues beyond = at(load, L, L + 0.5, EI, 0);
    EXPECT_EQ(beyond.momentLeft, 0.0);
    EXPECT_EQ(beyond.shearRight, 0.0);
    EXPECT_EQ(beyond.deflection, -0.0);
}

TEST(SectionValues, ARunElsewhereActsOnlyThroughTheSupports) {
    const double L = 5, EI = 2, Ml = -3, Mr = -7, Dl = 0.01, Dr = 0.03;
    for (const Load& load : {Load(1.0, 9.0), Load(2.0, 9.0, 1.0), Load(4.0, 2, 1, 3, 2)}) {
        const double x = 2.0;
        const SectionValues v = at(load, L, x, EI, 123.0, false, Ml, Mr, Dl, Dr);
        EXPECT_DOUBLE_EQ(v.momentLeft, Ml + (Mr - Ml) * x / L);
        EXPECT_EQ(v.momentRight, v.momentLeft);
        EXPECT_DOUBLE_EQ(v.shearLeft, (Mr - Ml) / L);
        EXPECT_DOUBLE_EQ(v.deflection,
                         Dl + (Dr - Dl) * x / L +
                             (L - x) * x / (6 * EI * L) * ((2 * L - x) * Ml + (L + x) * Mr));
    }
    // Kinds other than exactly 1, 2, 3, 4 on the span itself have no span part either.
    const SectionValues odd = at(Load(2.5, 9.0, 1.0), L, 2.0, EI, 123.0, true, Ml, Mr, Dl, Dr);
    const SectionValues elsewhere =
        at(Load(2.0, 9.0, 1.0), L, 2.0, EI, 123.0, false, Ml, Mr, Dl, Dr);
    expectSame(odd, elsewhere, 0.0);
    const SectionValues settlement = at(Load(5.0, 0.02), L, 2.0, EI, 0.0, true, Ml, Mr, Dl, Dr);
    expectSame(settlement, elsewhere, 0.0);
}

TEST(SectionValues, EndMomentsGiveTheSagOfTheSpanUnderThem) {
    // Equal end moments M bend the span into a circle: y(L/2) = M L^2 / (8 EI), downward for a
    // sagging M, so hogging end moments lift the span.
    const double L = 4, EI = 2, M = -6;
    const SectionValues v = at(Load(7.0, 0.0), L, L / 2, EI, 0.0, false, M, M);
    EXPECT_DOUBLE_EQ(v.deflection, M * L * L / (8 * EI));
    EXPECT_EQ(v.momentLeft, M);
    EXPECT_EQ(v.shearLeft, 0.0);
}

TEST(SectionAbscissa, LastSectionLiesExactlyAtTheSpanEnd) {
    int roundedAbove = 0;
    for (int N = 1; N <= 12; ++N) {
        for (int k = 0; k < 2000; ++k) {
            const double L = 0.5 + 0.0137 * k;
            const kelvo::SpanRequest request{N, L, 0.0, 1};
            EXPECT_EQ(kelvo::sectionAbscissa(request, N), L);
            for (int i = 0; i < N; ++i) {
                EXPECT_EQ(kelvo::sectionAbscissa(request, i), i * L / N);
            }
            roundedAbove += N * L / N > L ? 1 : 0;
        }
    }
    EXPECT_GT(roundedAbove, 0);  // the lengths include some where i*L/N rounds past L
    const kelvo::SpanRequest single{0, 6.0, 7.5, 1};
    EXPECT_EQ(kelvo::sectionAbscissa(single, 0), 7.5);
}

}  // namespace
