// Span load cases: the simply supported end rotations and end shears of each kind of load, the
// settlement of a support, the linear load against its defining integrals, the AV and AP
// integrals, and the dispatch of a row by its kind.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kelvo/kelvo.h"

namespace {

using Array = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The accumulators of a beam of n spans, and a loads table of one row (row 1).
struct Case {
    int n;
    Array spanLength, spanStiffness;
    Array leftRotation, rightRotation, leftShear, rightShear, settlement;
    Array loads = Array(18, 0.0);

    Case(Array lengths, Array stiffness)
        : n(static_cast<int>(lengths.size())),
          spanLength(slots()),
          spanStiffness(slots()),
          leftRotation(slots()),
          rightRotation(slots()),
          leftShear(slots()),
          rightShear(slots()),
          settlement(slots()) {
        for (int s = 1; s <= n; ++s) {
            spanLength[s] = lengths[s - 1];
            spanStiffness[s] = stiffness[s - 1];
        }
    }
    std::size_t slots() const {
        return static_cast<std::size_t>(n) + 1;
    }
    // kind, span, value, position, end value, length of row 1
    Case& row(double kind,
              double span,
              double value,
              double position = 0,
              double endValue = 0,
              double length = 0) {
        loads[10] = kind;
        loads[11] = span;
        loads[12] = value;
        loads[13] = position;
        loads[14] = endValue;
        loads[15] = length;
        return *this;
    }
    void uni() {
        CALCUNI(1, loads.data(), leftRotation.data(), rightRotation.data(), leftShear.data(),
                rightShear.data(), spanLength.data(), spanStiffness.data());
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
    }
    void conc() {
        CALCONC(1, loads.data(), leftRotation.data(), rightRotation.data(), leftShear.data(),
                rightShear.data(), spanLength.data(), spanStiffness.data());
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
    }
    void coup() {
        CALCOUP(1, loads.data(), leftRotation.data(), rightRotation.data(), leftShear.data(),
                rightShear.data(), spanLength.data(), spanStiffness.data());
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
    }
    void lin() {
        CALCLIN(1, loads.data(), leftRotation.data(), rightRotation.data(), leftShear.data(),
                rightShear.data(), spanLength.data(), spanStiffness.data());
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
    }
    void deni() {
        CALCDENI(n, 1, loads.data(), leftRotation.data(), rightRotation.data(), spanLength.data(),
                 settlement.data());
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
    }
    void rota() {
        CALCROTA(n, 1, loads.data(), leftRotation.data(), rightRotation.data(), leftShear.data(),
                 rightShear.data(), settlement.data(), spanLength.data(), spanStiffness.data());
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
    }
    // The five accumulators end to end, to compare whole states.
    Array state() const {
        Array all;
        for (const Array* a :
             {&leftRotation, &rightRotation, &leftShear, &rightShear, &settlement}) {
            all.insert(all.end(), a->begin(), a->end());
        }
        return all;
    }
    void fill(double value) {
        for (Array* a : {&leftRotation, &rightRotation, &leftShear, &rightShear, &settlement}) {
            std::fill(a->begin(), a->end(), value);
        }
    }
};

// Bitwise equality, so that -0.0 against +0.0 and NaN against NaN count as they are stored.
bool sameBits(const Array& a, const Array& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(UniformLoad, WholeSpanSimplySupported) {
    Case c({4}, {2});
    c.row(1, 1, 3).uni();
    EXPECT_EQ(c.leftRotation[1], -4.0);
    EXPECT_EQ(c.rightRotation[1], 4.0);
    EXPECT_EQ(c.leftShear[1], 6.0);
    EXPECT_EQ(c.rightShear[1], -6.0);
}

TEST(PointLoad, AtTheSupportsAndAtMidspan) {
    const double L = 6, EI = 3, P = 5;
    Case left({L}, {EI});
    left.row(2, 1, P, 0).conc();
    EXPECT_EQ(left.leftRotation[1], 0.0);
    EXPECT_EQ(left.rightRotation[1], 0.0);
    EXPECT_EQ(left.leftShear[1], P);
    EXPECT_EQ(left.rightShear[1], 0.0);

    Case right({L}, {EI});
    right.row(2, 1, P, L).conc();
    EXPECT_EQ(right.leftRotation[1], 0.0);
    EXPECT_EQ(right.rightRotation[1], 0.0);
    EXPECT_EQ(right.leftShear[1], 0.0);
    EXPECT_EQ(right.rightShear[1], -P);

    Case mid({L}, {EI});
    mid.row(2, 1, P, L / 2).conc();
    EXPECT_DOUBLE_EQ(mid.leftRotation[1], -P * L * L / (16 * EI));
    EXPECT_DOUBLE_EQ(mid.rightRotation[1], P * L * L / (16 * EI));
    EXPECT_DOUBLE_EQ(mid.leftShear[1], P / 2);
    EXPECT_DOUBLE_EQ(mid.rightShear[1], -P / 2);
}

// A couple turns both ends, and shifts both end shears by -m/L wherever it stands.
TEST(Couple, AtTheSupportsAndAtMidspan) {
    const double L = 6, EI = 3, m = 4;
    Case left({L}, {EI});
    left.row(3, 1, m, 0).coup();
    EXPECT_DOUBLE_EQ(left.leftRotation[1], -m * L / (3 * EI));
    EXPECT_DOUBLE_EQ(left.rightRotation[1], m * L / (6 * EI));

    Case right({L}, {EI});
    right.row(3, 1, m, L).coup();
    EXPECT_DOUBLE_EQ(right.leftRotation[1], m * L / (6 * EI));
    EXPECT_DOUBLE_EQ(right.rightRotation[1], -m * L / (3 * EI));

    Case mid({L}, {EI});
    mid.row(3, 1, m, L / 2).coup();
    EXPECT_DOUBLE_EQ(mid.leftRotation[1], m * L / (24 * EI));
    EXPECT_DOUBLE_EQ(mid.rightRotation[1], m * L / (24 * EI));
    for (const Case* c : {&left, &right, &mid}) {
        EXPECT_EQ(c->leftShear[1], -m / L);
        EXPECT_EQ(c->rightShear[1], -m / L);
    }
}

// A settlement turns the spans beside the support as rigid bodies and nothing else.
TEST(Settlement, TurnsOnlyTheSpansBesideTheSupport) {
    const double d = 0.03;
    Case inner({2, 4, 5, 8}, {1, 1, 1, 1});
    inner.row(5, 2, d).deni();
    EXPECT_EQ(inner.settlement, (Array{0, 0, d, 0, 0}));
    EXPECT_EQ(inner.leftRotation, (Array{0, 0, -d / 4, d / 5, 0}));
    EXPECT_EQ(inner.rightRotation, (Array{0, 0, -d / 4, d / 5, 0}));
    EXPECT_EQ(inner.leftShear, Array(5, 0.0));
    EXPECT_EQ(inner.rightShear, Array(5, 0.0));

    Case first({2, 4}, {1, 1});
    first.row(5, 0, d).deni();
    EXPECT_EQ(first.leftRotation, (Array{0, d / 2, 0}));
    EXPECT_EQ(first.rightRotation, (Array{0, d / 2, 0}));
    EXPECT_EQ(first.settlement, (Array{d, 0, 0}));

    Case last({2, 4}, {1, 1});
    last.row(5, 2, d).deni();
    EXPECT_EQ(last.leftRotation, (Array{0, 0, -d / 4}));
    EXPECT_EQ(last.rightRotation, (Array{0, 0, -d / 4}));
    EXPECT_EQ(last.settlement, (Array{0, 0, d}));
}

// On one span, settling both supports alike is a translation: no rotation is left.
TEST(Settlement, OneSpanSettlingAtBothEndsOnlyTranslates) {
    const double d = 0.07;
    Case c({3}, {1});
    c.row(5, 0, d).deni();
    c.row(5, 1, d).deni();
    EXPECT_NEAR(c.leftRotation[1], 0.0, 1e-17);
    EXPECT_NEAR(c.rightRotation[1], 0.0, 1e-17);
    EXPECT_EQ(c.settlement, (Array{d, d}));
}

// A load of zero leaves every value as it was (a zero settlement still adds 0.0).
TEST(LoadCases, ZeroLoadChangesNothing) {
    Case c({3, 5}, {2, 7});
    c.fill(1.5);
    const Array before = c.state();
    c.row(1, 2, 0).uni();
    c.row(2, 2, 0, 1.2).conc();
    c.row(3, 2, 0, 1.2).coup();
    c.row(4, 2, 0, 1.2, 0, 2).lin();
    c.row(5, 1, 0).deni();
    EXPECT_TRUE(sameBits(c.state(), before));
}

// The cases only add: starting from values already there gives those values plus the load's
// own contribution, and elements of other spans are not touched.
TEST(LoadCases, OnlyAddIntoTheirSpan) {
    struct Kind {
        const char* name;
        void (Case::*call)();
        Array row;
    };
    const std::vector<Kind> kinds{{"uniform", &Case::uni, {1, 2, 3}},
                                  {"point", &Case::conc, {2, 2, 7, 1.5}},
                                  {"couple", &Case::coup, {3, 2, -2, 3.5}},
                                  {"linear", &Case::lin, {4, 2, 2, 0.5, -1, 3}}};
    // The linear load adds twice into each rotation, so the order of the additions shows.
    constexpr double kSumRoundoff = 1e-15;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Case fresh({3, 5, 4}, {2, 7, 1});
        fresh.row(kind.row[0], kind.row[1], kind.row[2], kind.row.size() > 3 ? kind.row[3] : 0,
                  kind.row.size() > 4 ? kind.row[4] : 0, kind.row.size() > 5 ? kind.row[5] : 0);
        Case added = fresh;
        added.fill(0.25);
        (fresh.*kind.call)();
        (added.*kind.call)();
        for (std::size_t s = 0; s < fresh.slots(); ++s) {
            if (s != 2) {
                EXPECT_EQ(fresh.leftRotation[s], 0.0);
                EXPECT_EQ(added.leftRotation[s], 0.25);
                EXPECT_EQ(added.rightShear[s], 0.25);
                continue;
            }
            EXPECT_NEAR(added.leftRotation[s], 0.25 + fresh.leftRotation[s], kSumRoundoff);
            EXPECT_NEAR(added.rightRotation[s], 0.25 + fresh.rightRotation[s], kSumRoundoff);
            EXPECT_NEAR(added.leftShear[s], 0.25 + fresh.leftShear[s], kSumRoundoff);
            EXPECT_NEAR(added.rightShear[s], 0.25 + fresh.rightShear[s], kSumRoundoff);
        }
        EXPECT_EQ(added.settlement, Array(4, 0.25));
    }
}

// ---- Linear load --------------------------------------------------------------------------

TEST(LinearLoad, PartOfASpan) {
    Case c({6}, {1});
    c.row(4, 1, 2, 1, 5, 3).lin();
    EXPECT_DOUBLE_EQ(c.leftRotation[1], -5299.0 / 240);
    EXPECT_DOUBLE_EQ(c.rightRotation[1], 5051.0 / 240);
    EXPECT_DOUBLE_EQ(c.leftShear[1], 5.75);
    EXPECT_DOUBLE_EQ(c.rightShear[1], -4.75);
    EXPECT_DOUBLE_EQ(c.leftShear[1] - c.rightShear[1], 10.5);  // the whole load
}

TEST(LinearLoad, OverTheWholeSpanIsTheUniformLoad) {
    Case linear({4}, {2});
    linear.row(4, 1, 3, 0, 3, 4).lin();
    Case uniform({4}, {2});
    uniform.row(1, 1, 3).uni();
    constexpr double kRoundoff = 1e-14;
    EXPECT_NEAR(linear.leftRotation[1], uniform.leftRotation[1], kRoundoff);
    EXPECT_NEAR(linear.rightRotation[1], uniform.rightRotation[1], kRoundoff);
    EXPECT_NEAR(linear.leftShear[1], uniform.leftShear[1], kRoundoff);
    EXPECT_NEAR(linear.rightShear[1], uniform.rightShear[1], kRoundoff);
}

TEST(LinearLoad, NegativeIntensitiesMirrorTheSigns) {
    Case up({6}, {1.5});
    up.row(4, 1, 2, 0.7, -5, 3.1).lin();
    Case down({6}, {1.5});
    down.row(4, 1, -2, 0.7, 5, 3.1).lin();
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(down.leftRotation[s], -up.leftRotation[s]);
        EXPECT_EQ(down.rightRotation[s], -up.rightRotation[s]);
        EXPECT_EQ(down.leftShear[s], -up.leftShear[s]);
        EXPECT_EQ(down.rightShear[s], -up.rightShear[s]);
    }
}

// A load of no length carries nothing.
TEST(LinearLoad, ZeroLengthAddsNothing) {
    Case c({6}, {1});
    c.fill(0.5);
    const Array before = c.state();
    c.row(4, 1, 2, 1, 5, 0).lin();
    EXPECT_TRUE(sameBits(c.state(), before));
}

// Integral over [lo, hi] by five-point Gauss-Legendre, exact for polynomials up to degree 9.
long double integrate(const std::function<long double(long double)>& f,
                      long double lo,
                      long double hi) {
    static const std::array<std::pair<long double, long double>, 5> rule{
        {{0.0L, 128.0L / 225},
         {-0.5384693101056830910363144207002088L, 0.4786286704993664680412915148356381L},
         {0.5384693101056830910363144207002088L, 0.4786286704993664680412915148356381L},
         {-0.9061798459386639927976268782993929L, 0.2369268850561890875142640407199173L},
         {0.9061798459386639927976268782993929L, 0.2369268850561890875142640407199173L}}};
    const long double half = (hi - lo) / 2, mid = (hi + lo) / 2;
    long double sum = 0;
    for (const auto& [x, w] : rule) {
        sum += w * f(mid + half * x);
    }
    return sum * half;
}

struct LinearCase {
    std::string name;
    double L, EI, p1, a, p2, c;
};

void PrintTo(const LinearCase& c, std::ostream* os) {
    *os << c.name;
}

class LinearIntegrals : public ::testing::TestWithParam<LinearCase> {};

// The four values are the simply supported integrals of the intensity
// q(x) = p1 + (p2 - p1)(x - a)/c over [a, a + c]:
//   leftRotation  -1/(6 L EI) * int q x (L - x)(2L - x),  rightRotation  1/(6 L EI) * int q x (L^2
//   - x^2) leftShear      1/L * int q (L - x),                   rightShear    -1/L * int q x
TEST_P(LinearIntegrals, MatchTheDefiningIntegrals) {
    const LinearCase& t = GetParam();
    Case c({t.L}, {t.EI});
    c.row(4, 1, t.p1, t.a, t.p2, t.c).lin();
    const long double L = t.L;
    auto q = [&](long double x) { return t.p1 + (t.p2 - t.p1) * (x - t.a) / t.c; };
    const long double lo = t.a, hi = static_cast<long double>(t.a) + t.c;
    const double left = static_cast<double>(
        -integrate([&](long double x) { return q(x) * x * (L - x) * (2 * L - x); }, lo, hi) /
        (6 * L * t.EI));
    const double right = static_cast<double>(
        integrate([&](long double x) { return q(x) * x * (L * L - x * x); }, lo, hi) /
        (6 * L * t.EI));
    const double leftShear =
        static_cast<double>(integrate([&](long double x) { return q(x) * (L - x); }, lo, hi) / L);
    const double rightShear =
        static_cast<double>(-integrate([&](long double x) { return q(x) * x; }, lo, hi) / L);
    // The closed form takes powers of the bounds up to the fifth and subtracts them, so it
    // loses digits against the scale of a full-span load, p L^3 / EI.
    const double p = std::fmax(std::fabs(t.p1), std::fabs(t.p2));
    const double rotationTolerance = 1e-12 * p * t.L * t.L * t.L / t.EI;
    const double shearTolerance = 1e-13 * p * t.L;
    EXPECT_NEAR(c.leftRotation[1], left, rotationTolerance);
    EXPECT_NEAR(c.rightRotation[1], right, rotationTolerance);
    EXPECT_NEAR(c.leftShear[1], leftShear, shearTolerance);
    EXPECT_NEAR(c.rightShear[1], rightShear, shearTolerance);
}

std::vector<LinearCase> linearCases() {
    std::vector<LinearCase> cases{
        {"example", 6, 1, 2, 1, 5, 3},
        {"risingTriangle", 6, 2, 0, 1, 5, 3},
        {"fallingTriangle", 6, 2, 5, 1, 0, 3},
        {"endsAtRightSupport", 5, 3, 4, 2, 1, 3},
        {"startsAtLeftSupport", 5, 3, 4, 0, 1, 2},
        {"oppositeSigns", 7, 4, -3, 1.5, 6, 4},
        {"shortNearRightSupport", 8, 1, 2, 7.5, 3, 0.4},
    };
    std::mt19937_64 rng(44);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 20; ++i) {
        const double L = 1 + 9 * unit(rng);
        const double a = 0.9 * L * unit(rng);
        cases.push_back({"random" + std::to_string(i), L, 0.5 + 50 * unit(rng),
                         -10 + 30 * unit(rng), a, -10 + 30 * unit(rng),
                         (L - a) * (0.05 + 0.95 * unit(rng))});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         LinearIntegrals,
                         ::testing::ValuesIn(linearCases()),
                         [](const auto& param) { return param.param.name; });

// ---- AV and AP ----------------------------------------------------------------------------

TEST(Integrals, GivenValues) {
    EXPECT_DOUBLE_EQ(AV(1, 0, 0, 1), 2.0 / 15);
    EXPECT_DOUBLE_EQ(AV(0, 0, 0, 1), -0.2);
    EXPECT_DOUBLE_EQ(AV(2, 1, 3, 1), -17.2);
    EXPECT_DOUBLE_EQ(AP(0, 0, 0, 1), 0.2);
    EXPECT_DOUBLE_EQ(AP(1, 0, 0, 1), -0.05);
    EXPECT_EQ(AV(1.5, -2, 3, 0), 0.0);
    EXPECT_EQ(AP(1.5, -2, 3, 0), 0.0);
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
}

// Against their integrands, and AP against the kernel of the linear load's left rotation:
// AP(a, 0, L, u) - AP(a, 0, L, a) = int_a^u (x - a) x (L - x)(2L - x) dx, which a rising
// triangle of peak p2 turns into the left rotation -that * p2 / (6 c L EI).
TEST(Integrals, MatchTheirIntegrands) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> value(-3, 3), positive(0.2, 4);
    for (int i = 0; i < 20; ++i) {
        const double x0 = value(rng), x1 = value(rng), x2 = value(rng), x3 = positive(rng);
        const double av = static_cast<double>(integrate(
            [&](long double t) { return (x0 * x0 - t * t) * (t * t + x1 * x1 - 2 * x1 * x2); }, 0,
            x3));
        const double ap = static_cast<double>(integrate(
            [&](long double t) { return (t - x0) * (t - x2) * (t * t - 2 * x2 * t + x1 * x1); }, 0,
            x3));
        EXPECT_NEAR(AV(x0, x1, x2, x3), av, 1e-12 * (1 + std::fabs(av)));
        EXPECT_NEAR(AP(x0, x1, x2, x3), ap, 1e-12 * (1 + std::fabs(ap)));
    }
    const double L = 6, a = 1, c = 3, EI = 2;
    Case rising({L}, {EI});
    rising.row(4, 1, 0, a, 1, c).lin();
    EXPECT_NEAR(AP(a, 0, L, a + c) - AP(a, 0, L, a), -rising.leftRotation[1] * 6 * c * L * EI,
                1e-11);
}

// ---- Dispatch -----------------------------------------------------------------------------

struct DispatchCase {
    std::string name;
    double kind;
    int expectedKind;  // 0: no effect
};

void PrintTo(const DispatchCase& c, std::ostream* os) {
    *os << c.name;
}

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

// The kind is truncated toward zero; anything outside 1..5 is a load without effect. The row
// holds a value, a position, an end value and a length that every case can use.
TEST_P(Dispatch, TruncatesTheKind) {
    const DispatchCase& t = GetParam();
    Case viaRota({3, 5, 4}, {2, 7, 1});
    viaRota.row(t.kind, 2, 3, 1.5, 4, 2).rota();
    Case direct({3, 5, 4}, {2, 7, 1});
    direct.row(t.expectedKind, 2, 3, 1.5, 4, 2);
    switch (t.expectedKind) {
        case 1:
            direct.uni();
            break;
        case 2:
            direct.conc();
            break;
        case 3:
            direct.coup();
            break;
        case 4:
            direct.lin();
            break;
        case 5:
            direct.deni();
            break;
        default:
            break;
    }
    EXPECT_TRUE(sameBits(viaRota.state(), direct.state()));
    if (t.expectedKind != 0) {
        EXPECT_NE(viaRota.state(), Case({3, 5, 4}, {2, 7, 1}).state());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         Dispatch,
                         ::testing::ValuesIn(std::vector<DispatchCase>{
                             {"uniform", 1, 1},
                             {"uniform1_9", 1.9, 1},
                             {"point", 2, 2},
                             {"couple3_5", 3.5, 3},
                             {"linear", 4, 4},
                             {"settlement", 5, 5},
                             {"settlement5_99", 5.99, 5},
                             {"zero", 0, 0},
                             {"half", 0.5, 0},
                             {"minusHalf", -0.5, 0},
                             {"six", 6, 0},
                             {"minusOne", -1, 0},
                             {"huge", 1e9, 0},
                         }),
                         [](const auto& param) { return param.param.name; });

// Kinds 1 to 4 change the four accumulators of their own span only, kind 5 the settlement and
// the rotations only.
TEST(Dispatch, EachKindTouchesOnlyItsOwnValues) {
    for (double kind : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        SCOPED_TRACE(kind);
        Case c({3, 5, 4}, {2, 7, 1});
        c.fill(0.5);
        c.row(kind, 2, 3, 1.5, 4, 2).rota();
        auto changed = [](double v) { return v != 0.5; };
        for (std::size_t s = 0; s < c.slots(); ++s) {
            const bool span = s == 2 && kind < 5;
            const bool turned = kind == 5 && (s == 2 || s == 3);
            EXPECT_EQ(changed(c.leftRotation[s]), span || turned) << s;
            EXPECT_EQ(changed(c.rightRotation[s]), span || turned) << s;
            EXPECT_EQ(changed(c.leftShear[s]), span) << s;
            EXPECT_EQ(changed(c.rightShear[s]), span) << s;
            EXPECT_EQ(changed(c.settlement[s]), kind == 5 && s == 2) << s;
        }
    }
}

TEST(Dispatch, SpanNumberIsTruncated) {
    Case c({3, 5, 4}, {2, 7, 1});
    c.row(1, 2.7, 3).rota();
    Case two({3, 5, 4}, {2, 7, 1});
    two.row(1, 2, 3).uni();
    EXPECT_TRUE(sameBits(c.state(), two.state()));
}

// Twice the row is twice the load; the row and its opposite cancel.
TEST(Dispatch, DispatchesAddUp) {
    for (double kind : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        SCOPED_TRACE(kind);
        Case once({3, 5, 4}, {2, 7, 1});
        once.row(kind, 2, 3, 1.5, 4, 2).rota();
        Case twice({3, 5, 4}, {2, 7, 1});
        twice.row(kind, 2, 3, 1.5, 4, 2).rota();
        twice.rota();
        Case back({3, 5, 4}, {2, 7, 1});
        back.row(kind, 2, 3, 1.5, 4, 2).rota();
        back.row(kind, 2, -3, 1.5, -4, 2).rota();
        const Array a = once.state(), b = twice.state(), z = back.state();
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_DOUBLE_EQ(b[i], 2 * a[i]) << i;
            EXPECT_NEAR(z[i], 0.0, 1e-14 * (1 + std::fabs(a[i]))) << i;
        }
    }
}

// The tag is free for the host: nothing depends on it, not even a NaN there.
TEST(Dispatch, TagIsNotRead) {
    for (double kind : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        Case plain({3, 5, 4}, {2, 7, 1});
        plain.row(kind, 2, 3, 1.5, 4, 2).rota();
        Case tagged({3, 5, 4}, {2, 7, 1});
        tagged.loads[9] = kNaN;
        tagged.row(kind, 2, 3, 1.5, 4, 2).rota();
        EXPECT_TRUE(sameBits(plain.state(), tagged.state())) << kind;
    }
}

}  // namespace
