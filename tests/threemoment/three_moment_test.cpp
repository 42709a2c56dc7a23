// Three-moment system: the matrix of a beam before and after inversion, and the support moments,
// reactions, end slopes and settlements that FORM makes of one load, checked against closed
// forms, against the physics (equilibrium, continuity of slope, end restraints) and against the
// independent stiffness-method solver of the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kelvo/kelvo.h"
#include "support/beam_solver.h"

namespace {

namespace ts = kelvo::testsupport;

constexpr double kRelative = 1e-9;   // FORM against the stiffness solver, relative to the scale
// EXPECT_NEAR takes an absolute tolerance, so this bound suits expected values near one, such as
// the 1/8 to 16/3 of the two-span cases; larger numbers need a wider bound.
constexpr double kRoundoff = 1e-13;  // closed forms through an inversion of order <= 3
// NaN compares unequal to everything, itself included, so a result it leaks into fails EXPECT_EQ;
// finding it still in place takes std::isnan.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using Array = std::vector<double>;

// A beam in the caller's arrays, built with CONSTRUIT_MATRICE.
struct HostBeam {
    // Must stay the first member: members are initialised in declaration order, and the array
    // initialisers size themselves through slots(), which reads n.
    int n = 0;
    // The first three are per span, used from index 1 to n with element 0 spare; supportFlex is
    // per support, and its element 0 is the real support 0.
    Array spanLength, modulus, inertia, supportFlex;
    double endFlexLeft = 0, endFlexRight = 0;
    // Written by CONSTRUIT_MATRICE. The matrix is stored row by row, n + 1 rows of n + 1 entries,
    // and holds the inverse once build() has run.
    Array flexLeft, flexCross, flexRight, spanStiffness, matrix;

    // Copies the beam but does not build it, so a test can still change inertia or the elements 0
    // before calling build(). Inertia starts at 1, which lets modulus carry the whole stiffness
    // EI.
    explicit HostBeam(const ts::Beam& beam)
        : n(beam.spans()),
          spanLength(slots()),
          modulus(slots()),
          inertia(slots(), 1.0),
          supportFlex(beam.supportFlex),
          endFlexLeft(beam.endFlexLeft),
          endFlexRight(beam.endFlexRight),
          flexLeft(slots()),
          flexCross(slots()),
          flexRight(slots()),
          spanStiffness(slots()),
          matrix(slots() * slots()) {
        // Moves the spans from the 0-based arrays of ts::Beam to the 1-based ones here:
        // beam.spanLength[0] becomes spanLength[1]. The flexibilities of the supports are 0-based
        // on both sides and are copied as they are.
        for (int s = 1; s <= n; ++s) {
            spanLength[s] = beam.spanLength[s - 1];
            modulus[s] = beam.stiffness[s - 1];
        }
    }
    // One more than the spans: n spans have n + 1 supports, and a 1-based span array needs the
    // same size.
    std::size_t slots() const {
        return static_cast<std::size_t>(n) + 1;
    }
    // Has to run before filled() and solveRun(), which read the flexibilities, the span stiffness
    // and the inverse that it leaves in the members. It expects success, so a beam meant to fail
    // must call CONSTRUIT_MATRICE directly.
    void build() {
        CONSTRUIT_MATRICE(n, flexLeft.data(), flexCross.data(), flexRight.data(),
                          spanStiffness.data(), spanLength.data(), modulus.data(), inertia.data(),
                          supportFlex.data(), endFlexLeft, endFlexRight, matrix.data());
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
    }
    // The matrix before inversion: the band written into a zeroed matrix.
    Array filled() {
        // The zeros matter: entries outside the band keep whatever the matrix held before the
        // call.
        Array t(slots() * slots(), 0.0);
        // The first argument is the order of the matrix, n + 1, where CONSTRUIT_MATRICE takes the
        // number of spans.
        REMPLIR_MATRICE_MA(n + 1, t.data(), spanLength.data(), flexLeft.data(), flexCross.data(),
                           flexRight.data(), supportFlex.data(), endFlexLeft, endFlexRight);
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
        return t;
    }
    double at(const Array& t, int i, int j) const {
        return t[static_cast<std::size_t>(i * (n + 1) + j)];
    }
};

// The eight arrays of one run.
struct RunArrays {
    // These five pass through both calls. CALCROTA adds the simply supported values and imposed
    // settlements of each load, then FORM replaces them in place by those of the continuous beam.
    Array leftRotation, rightRotation, leftShear, rightShear, settlement;
    // These three take no part in CALCROTA; FORM fills them.
    Array supportReaction, momentRhs, supportMoment;
    explicit RunArrays(std::size_t slots)
        : leftRotation(slots),
          rightRotation(slots),
          leftShear(slots),
          rightShear(slots),
          settlement(slots),
          supportReaction(slots),
          momentRhs(slots),
          supportMoment(slots) {}
};

// Lays one load out as a table of two rows of nine columns, so column c of row 1 is element 9 + c.
// A point load of 5 at 2 on span 1 gives row[10] = 2, row[11] = 1, row[12] = 5 and row[13] = 2.
Array rowOf(const ts::Load& load) {
    Array row(18, 0.0);  // row 0 unused, row 1 the load
    // The number of the enumerator itself goes into the table, so the values 1 to 5 of ts::Kind
    // must stay in step with the kinds CALCROTA knows.
    row[10] = static_cast<double>(static_cast<int>(load.kind));
    row[11] = load.span;
    row[12] = load.value;
    row[13] = load.position;
    row[14] = load.endValue;
    row[15] = load.length;
    row[16] = 1;
    return row;
}

// Dispatches every load into one set of simply supported values, then solves them with FORM.
RunArrays solveRun(HostBeam& hb, const std::vector<ts::Load>& loads) {
    // Starts from zeros because CALCROTA accumulates: with arrays left from an earlier run, the
    // old loads would be counted again.
    RunArrays run(hb.slots());
    for (const ts::Load& load : loads) {
        Array row = rowOf(load);
        CALCROTA(hb.n, 1, row.data(), run.leftRotation.data(), run.rightRotation.data(),
                 run.leftShear.data(), run.rightShear.data(), run.settlement.data(),
                 hb.spanLength.data(), hb.spanStiffness.data());
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
    }
    // Comes after the loop, since it overwrites the simply supported values that CALCROTA adds to.
    // One call therefore solves for the sum of the loads. It needs the inverse in hb.matrix, hence
    // an earlier build().
    FORM(hb.n, hb.matrix.data(), run.leftRotation.data(), run.rightRotation.data(),
         run.leftShear.data(), run.rightShear.data(), run.supportReaction.data(),
         run.momentRhs.data(), run.supportMoment.data(), hb.flexLeft.data(), hb.flexCross.data(),
         hb.flexRight.data(), hb.supportFlex.data(), run.settlement.data(), hb.spanLength.data());
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
    return run;
}

// With L = 4 and EI = 1 each span has L/(3 EI) = 4/3 and L/(6 EI) = 2/3, which keeps the expected
// matrices in small fractions. The same endFlex goes to both ends, so the beam stays symmetric.
ts::Beam twoEqualSpans(double middleFlex = 0, double endFlex = 0) {
    return {{4, 4}, {1, 1}, {0, middleFlex, 0}, endFlex, endFlex};
}
const std::vector<ts::Load> kLoadOnBothSpans{{ts::Kind::uniform, 1, 1}, {ts::Kind::uniform, 2, 1}};

void expectMatrix(const Array& actual, const Array& expected, double tolerance) {
    // A fatal assertion leaves just this helper, not the calling test; it keeps the loop from
    // reading past the shorter array.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t e = 0; e < actual.size(); ++e) {
        // A tolerance of 0 is allowed and asks for equal values.
        EXPECT_NEAR(actual[e], expected[e], tolerance) << "element " << e;
    }
}

void expectValues(const Array& actual, const Array& expected, double tolerance, const char* what) {
    // Runs over the expected values and does not compare sizes, so actual must be at least as
    // long.
    for (std::size_t j = 0; j < expected.size(); ++j) {
        EXPECT_NEAR(actual[j], expected[j], tolerance) << what << "[" << j << "]";
    }
}

TEST(ThreeMomentMatrix, OneFixedSpan) {
    const double L = 6, EI = 2;
    HostBeam hb(ts::Beam{{L}, {EI}, {0, 0}, 0, 0});
    hb.build();
    // Compared exactly, which works because the expected values divide in the same order, by 3,
    // then by EI, then by 2. Here they are 1, 0.5, 0.5 and 1.
    EXPECT_EQ(hb.filled(), (Array{L / 3 / EI, L / 3 / EI / 2, L / 3 / EI / 2, L / 3 / EI}));
    // The inverse of {1, 0.5, 0.5, 1} has determinant 0.75, giving 4/3 on the diagonal and -2/3
    // beside it, which are 4 EI/L and -2 EI/L for L = 6 and EI = 2.
    expectMatrix(hb.matrix, {4 * EI / L, -2 * EI / L, -2 * EI / L, 4 * EI / L}, kRoundoff);
}

TEST(ThreeMomentMatrix, TwoEqualSpansOnRigidSupports) {
    HostBeam hb(twoEqualSpans());
    hb.build();
    // The middle support collects 4/3 from the span on each side, hence 8/3. The corners are 0
    // because a rigid middle support does not couple the two end moments.
    expectMatrix(hb.filled(), {4. / 3, 2. / 3, 0, 2. / 3, 8. / 3, 2. / 3, 0, 2. / 3, 4. / 3}, 0);
    // The inverse is full although the matrix is banded: the corners become 1/8, so a load on one
    // span reaches the moment at the far end.
    expectMatrix(hb.matrix,
                 {7. / 8, -1. / 4, 1. / 8, -1. / 4, 1. / 2, -1. / 4, 1. / 8, -1. / 4, 7. / 8},
                 kRoundoff);
}

TEST(ThreeMomentMatrix, TwoEqualSpansOnAnElasticMiddleSupport) {
    HostBeam hb(twoEqualSpans(1.0));
    hb.build();
    // A unit settlement of the middle support changes the chord slopes by c = (-1/4, 1/2, -1/4).
    // With flexibility 1, c c^T adds 1/16 to the end diagonals (4/3 + 1/16 = 67/48), 1/4 in the
    // middle (8/3 + 1/4 = 35/12), -1/8 beside the diagonal (2/3 - 1/8 = 13/24) and 1/16 in the
    // corners.
    expectMatrix(
        hb.filled(),
        {67. / 48, 13. / 24, 1. / 16, 13. / 24, 35. / 12, 13. / 24, 1. / 16, 13. / 24, 67. / 48},
        kRoundoff);
}

// The stiffness and the three flexibilities of each span, exactly as their definitions.
TEST(ThreeMomentMatrix, SpanFlexibilities) {
    std::mt19937_64 rng(3);
    HostBeam hb(ts::randomBeam(rng, 6));
    for (int s = 1; s <= hb.n; ++s) {
        // Gives each span its own inertia, 1.5, 2.5 and so on, before the build. With the default
        // of 1, a stiffness that left out the inertia would still pass.
        hb.inertia[s] = 0.5 + s;
    }
    hb.build();
    for (int s = 1; s <= hb.n; ++s) {
        EXPECT_EQ(hb.spanStiffness[s], hb.modulus[s] * hb.inertia[s]);
        // Equality to the last bit depends on the order of the divisions: L / (3 * EI) can round
        // differently from (L / 3) / EI.
        EXPECT_EQ(hb.flexLeft[s], (hb.spanLength[s] / 3) / hb.spanStiffness[s]);
        EXPECT_EQ(hb.flexRight[s], hb.flexLeft[s]);
        EXPECT_EQ(hb.flexCross[s], hb.flexLeft[s] / 2);
    }
}

// The matrix is B + sum over supports of k_i c_i c_i^T (B the tridiagonal matrix of the span
// flexibilities and end restraints, c_i the change of the chord slopes under a unit settlement
// of support i), built here independently of the band formulas.
TEST(ThreeMomentMatrix, BandFollowsFlexibilityRule) {
    std::mt19937_64 rng(11);
    for (int n = 1; n <= 10; ++n) {
        const ts::Beam beam = ts::randomBeam(rng, n);
        HostBeam hb(beam);
        // Needed for the span flexibilities that filled() reads; the inverse itself is not used in
        // this test.
        hb.build();
        const Array t = hb.filled();
        const int m = n + 1;
        // Summed in long double so that, where that type is wider than double, the round-off of
        // the reference stays below that of the matrix under test.
        std::vector<long double> expected(static_cast<std::size_t>(m * m), 0);
        auto E = [&](int i, int j) -> long double& {
            return expected[static_cast<std::size_t>(i * m + j)];
        };
        // Span s joins supports s - 1 and s, so it adds to a 2 by 2 block; at an inner support the
        // diagonals of two neighbouring blocks add up.
        for (int s = 1; s <= n; ++s) {
            const long double L = hb.spanLength[s], EI = hb.spanStiffness[s];
            E(s - 1, s - 1) += L / (3 * EI);
            E(s, s) += L / (3 * EI);
            E(s - 1, s) += L / (6 * EI);
            E(s, s - 1) += L / (6 * EI);
        }
        // An end restraint turns in proportion to the moment of its own end, so it adds to that
        // diagonal entry alone; a fixed end adds 0.
        E(0, 0) += beam.endFlexLeft;
        E(n, n) += beam.endFlexRight;
        for (int i = 0; i <= n; ++i) {
            std::vector<long double> c(static_cast<std::size_t>(m), 0);
            // Support i is the right end of span i and the left end of span i + 1. Both spans add
            // to c[i], which becomes 1/L_i + 1/L_(i+1); the end supports have a span on one side
            // only, hence the two conditions.
            if (i >= 1) {
                c[static_cast<std::size_t>(i - 1)] -=
                    1 / static_cast<long double>(hb.spanLength[i]);
                c[static_cast<std::size_t>(i)] += 1 / static_cast<long double>(hb.spanLength[i]);
            }
            if (i <= n - 1) {
                c[static_cast<std::size_t>(i)] +=
                    1 / static_cast<long double>(hb.spanLength[i + 1]);
                c[static_cast<std::size_t>(i + 1)] -=
                    1 / static_cast<long double>(hb.spanLength[i + 1]);
            }
            // c is zero beyond supports i - 1 to i + 1, so each support touches at most a 3 by 3
            // block, and the total has nothing more than two places from the diagonal.
            for (int r = 0; r < m; ++r) {
                for (int q = 0; q < m; ++q) {
                    E(r, q) += hb.supportFlex[static_cast<std::size_t>(i)] *
                               c[static_cast<std::size_t>(r)] * c[static_cast<std::size_t>(q)];
                }
            }
        }
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) {
                const double e = static_cast<double>(E(i, j));
                // The tolerance follows the diagonal of the row, not the entry: off the diagonal
                // the positive L/(6 EI) and the negative settlement terms can nearly cancel,
                // leaving a small entry with the round-off of large ones.
                EXPECT_NEAR(hb.at(t, i, j), e, 1e-13 * static_cast<double>(std::fabs(E(i, i))))
                    << n << ": " << i << "," << j;
                EXPECT_EQ(hb.at(t, i, j), hb.at(t, j, i));
                // An entry two places off the diagonal comes from the single support between the
                // two, as k / (L_i L_(i+1)). For entry (0, 2) that is support 1; if it is rigid
                // the entry must be exactly zero.
                if (std::abs(i - j) == 2 &&
                    hb.supportFlex[static_cast<std::size_t>((i + j) / 2)] == 0) {
                    EXPECT_EQ(hb.at(t, i, j), 0.0);
                }
            }
        }
    }
}

// Only the band is written: on a matrix full of 7s every entry more than two places from the
// diagonal stays 7, and the band is what a zeroed matrix receives.
TEST(ThreeMomentMatrix, LeavesEntriesOutsideTheBandUntouched) {
    std::mt19937_64 rng(5);
    // Six spans give a matrix of order 7, large enough to have entries outside the band; with one
    // or two spans there would be none.
    HostBeam hb(ts::randomBeam(rng, 6));
    hb.build();
    const Array band = hb.filled();
    Array t(band.size(), 7.0);
    REMPLIR_MATRICE_MA(hb.n + 1, t.data(), hb.spanLength.data(), hb.flexLeft.data(),
                       hb.flexCross.data(), hb.flexRight.data(), hb.supportFlex.data(),
                       hb.endFlexLeft, hb.endFlexRight);
    for (int i = 0; i <= hb.n; ++i) {
        for (int j = 0; j <= hb.n; ++j) {
            // Equality with the band written over zeros also shows that the call assigns its
            // entries: if it added to them, they would come out 7 too large.
            EXPECT_EQ(hb.at(t, i, j), std::abs(i - j) > 2 ? 7.0 : hb.at(band, i, j))
                << i << "," << j;
        }
    }
}

// Element 0 of every span array belongs to no span: NaN there changes no result, and the
// element 0 of the output span arrays is not written.
TEST(ThreeMomentMatrix, ElementZeroOfSpanArraysIsIgnored) {
    std::mt19937_64 rng(8);
    const ts::Beam beam = ts::randomBeam(rng, 4);
    const std::vector<ts::Load> loads{ts::randomLoad(rng, beam, ts::Kind::uniform),
                                      ts::randomLoad(rng, beam, ts::Kind::settlement)};
    HostBeam clean(beam);
    clean.build();
    const RunArrays expected = solveRun(clean, loads);

    HostBeam dirty(beam);
    // supportFlex is left out on purpose, since its element 0 belongs to support 0. The NaNs go in
    // before build() so that the build itself is tested with them.
    for (Array* a : {&dirty.spanLength, &dirty.modulus, &dirty.inertia, &dirty.flexLeft,
                     &dirty.flexCross, &dirty.flexRight, &dirty.spanStiffness}) {
        (*a)[0] = kNaN;
    }
    dirty.build();
    // Compares bit patterns, which is stricter than EXPECT_EQ: it also tells 0.0 from -0.0. The 8
    // is the size of a double.
    EXPECT_EQ(0, std::memcmp(dirty.matrix.data(), clean.matrix.data(), clean.matrix.size() * 8));
    for (const Array* a :
         {&dirty.flexLeft, &dirty.flexCross, &dirty.flexRight, &dirty.spanStiffness}) {
        EXPECT_TRUE(std::isnan((*a)[0]));
    }
    Array t = dirty.filled();
    // The temporary returned by clean.filled() lives until the end of the full expression, so its
    // data() stays valid during the comparison.
    EXPECT_EQ(0, std::memcmp(t.data(), clean.filled().data(), t.size() * 8));

    // FORM with NaN in element 0 of the run's span arrays as well.
    RunArrays run(dirty.slots());
    // Just the four span arrays get a NaN; the others are indexed by support, where element 0
    // holds a real value. solveRun() cannot serve here because it creates its own zeroed arrays.
    for (Array* a : {&run.leftRotation, &run.rightRotation, &run.leftShear, &run.rightShear}) {
        (*a)[0] = kNaN;
    }
    for (const ts::Load& load : loads) {
        Array row = rowOf(load);
        CALCROTA(dirty.n, 1, row.data(), run.leftRotation.data(), run.rightRotation.data(),
                 run.leftShear.data(), run.rightShear.data(), run.settlement.data(),
                 dirty.spanLength.data(), dirty.spanStiffness.data());
    }
    FORM(dirty.n, dirty.matrix.data(), run.leftRotation.data(), run.rightRotation.data(),
         run.leftShear.data(), run.rightShear.data(), run.supportReaction.data(),
         run.momentRhs.data(), run.supportMoment.data(), dirty.flexLeft.data(),
         dirty.flexCross.data(), dirty.flexRight.data(), dirty.supportFlex.data(),
         run.settlement.data(), dirty.spanLength.data());
    for (std::size_t j = 0; j < dirty.slots(); ++j) {
        EXPECT_EQ(run.supportMoment[j], expected.supportMoment[j]) << j;
        EXPECT_EQ(run.supportReaction[j], expected.supportReaction[j]) << j;
        EXPECT_EQ(run.momentRhs[j], expected.momentRhs[j]) << j;
        EXPECT_EQ(run.settlement[j], expected.settlement[j]) << j;
        // Element 0 of the span arrays is still NaN here and would never equal the zero in
        // expected, so it is checked on its own and the comparisons below are skipped.
        if (j == 0) {
            EXPECT_TRUE(std::isnan(run.leftRotation[0]) && std::isnan(run.rightShear[0]));
            continue;
        }
        EXPECT_EQ(run.leftRotation[j], expected.leftRotation[j]) << j;
        EXPECT_EQ(run.rightRotation[j], expected.rightRotation[j]) << j;
        EXPECT_EQ(run.leftShear[j], expected.leftShear[j]) << j;
        EXPECT_EQ(run.rightShear[j], expected.rightShear[j]) << j;
    }
}

// A beam whose flexibilities fall below the absolute pivot threshold cannot be inverted: the
// call says so and leaves NaN, so that nothing computed from it passes for a result.
TEST(ThreeMomentMatrix, SingularBeamIsReported) {
    // With L = 1 and EI = 1e30 the diagonal terms are about 3e-31. The matrix is regular in exact
    // arithmetic, so the refusal comes from the size of the pivots, not from a dependence between
    // rows.
    HostBeam hb(ts::Beam{{1, 1}, {1e30, 1e30}, {0, 0, 0}, 0, 0});
    // Called directly because HostBeam::build() expects an error code of 0.
    CONSTRUIT_MATRICE(hb.n, hb.flexLeft.data(), hb.flexCross.data(), hb.flexRight.data(),
                      hb.spanStiffness.data(), hb.spanLength.data(), hb.modulus.data(),
                      hb.inertia.data(), hb.supportFlex.data(), 0, 0, hb.matrix.data());
    EXPECT_EQ(DERNIERE_ERREUR(), 15);
    EXPECT_NE(std::string(MESSAGE_ERREUR(15)).find("singular"), std::string::npos);
    for (double v : hb.matrix) {
        EXPECT_TRUE(std::isnan(v));
    }
}

TEST(SupportMoments, TwoFixedSpansUnderUniformLoad) {
    HostBeam hb(twoEqualSpans());
    hb.build();
    const RunArrays r = solveRun(hb, kLoadOnBothSpans);
    // The end slope of a simple span is q L^3 / (24 EI) = 64/24 = 8/3. An end support takes it
    // from one span and the middle one from two, with a minus sign.
    expectValues(r.momentRhs, {-8. / 3, -16. / 3, -8. / 3}, kRoundoff, "momentRhs");
    // The inverse times momentRhs: the first row gives 7/8 * (-8/3) + 1/4 * 16/3 - 1/8 * 8/3 =
    // -4/3, which is -q L^2 / 12. With equal moments at the supports, the shears below keep their
    // simply supported values of 2 and -2.
    expectValues(r.supportMoment, {-4. / 3, -4. / 3, -4. / 3}, kRoundoff, "supportMoment");
    expectValues(r.supportReaction, {2, 4, 2}, kRoundoff, "supportReaction");
    expectValues(r.leftShear, {0, 2, 2}, kRoundoff, "leftShear");
    expectValues(r.rightShear, {0, -2, -2}, kRoundoff, "rightShear");
    expectValues(r.leftRotation, {0, 0, 0}, kRoundoff, "leftRotation");
    expectValues(r.rightRotation, {0, 0, 0}, kRoundoff, "rightRotation");
    EXPECT_EQ(r.settlement, (Array{0, 0, 0}));
}

TEST(SupportMoments, TwoSpansWithEndsPracticallyFree) {
    HostBeam hb(twoEqualSpans(0, 1e12));
    hb.build();
    const RunArrays r = solveRun(hb, kLoadOnBothSpans);
    constexpr double kFreeEnd = 1e-9;  // the ends still carry a moment of order 1e-12
    // The middle moment is -q L^2 / 8 = -2. Its slope of 2/4 moves a shear of 0.5 from each end
    // support to the middle one: 2 - 0.5 = 1.5 and 4 + 2 * 0.5 = 5.
    expectValues(r.supportMoment, {0, -2, 0}, kFreeEnd, "supportMoment");
    expectValues(r.supportReaction, {1.5, 5, 1.5}, kFreeEnd, "supportReaction");
    EXPECT_NEAR(r.leftRotation[1], -4. / 3, kFreeEnd);
    EXPECT_NEAR(r.rightRotation[2], 4. / 3, kFreeEnd);
}

TEST(SupportMoments, TwoFixedSpansOnAnElasticMiddleSupport) {
    HostBeam hb(twoEqualSpans(1.0));
    hb.build();
    const RunArrays r = solveRun(hb, kLoadOnBothSpans);
    // The simply supported reaction of 4 lowers the middle support by 4. Times the chord changes
    // (-1/4, 1/2, -1/4) this adds (-1, 2, -1) to the rigid values: -8/3 - 1 = -11/3 and -16/3 + 2
    // = -10/3.
    expectValues(r.momentRhs, {-11. / 3, -10. / 3, -11. / 3}, kRoundoff, "momentRhs");
    expectValues(r.supportMoment, {-80. / 33, -8. / 33, -80. / 33}, kRoundoff, "supportMoment");
    expectValues(r.supportReaction, {28. / 11, 32. / 11, 28. / 11}, kRoundoff, "supportReaction");
    // Equal to the middle reaction because the flexibility is 1. The spring takes 32/11 instead of
    // the 4 of a rigid support, and the ends take the rest of the total load of 8.
    expectValues(r.settlement, {0, 32. / 11, 0}, kRoundoff, "settlement");
    expectValues(r.leftRotation, {0, 0, 0}, kRoundoff, "leftRotation");
    expectValues(r.rightRotation, {0, 0, 0}, kRoundoff, "rightRotation");
}

TEST(SupportMoments, OneFixedSpanUnderUniformLoad) {
    const double L = 5, q = 3;
    HostBeam hb(ts::Beam{{L}, {7}, {0, 0}, 0, 0});
    hb.build();
    const RunArrays r = solveRun(hb, {{ts::Kind::uniform, 1, q}});
    expectValues(r.supportMoment, {-q * L * L / 12, -q * L * L / 12}, kRoundoff, "supportMoment");
    expectValues(r.supportReaction, {q * L / 2, q * L / 2}, kRoundoff, "supportReaction");
}

TEST(SupportMoments, NoLoadGivesZeros) {
    std::mt19937_64 rng(4);
    HostBeam hb(ts::randomBeam(rng, 5));
    hb.build();
    // With no loads CALCROTA is not called, so FORM works on zeros alone. The comparison is exact,
    // though a -0.0 would also pass.
    const RunArrays r = solveRun(hb, {});
    const Array zeros(hb.slots(), 0.0);
    for (const Array* a : {&r.leftRotation, &r.rightRotation, &r.leftShear, &r.rightShear,
                           &r.supportReaction, &r.momentRhs, &r.supportMoment, &r.settlement}) {
        EXPECT_EQ(*a, zeros);
    }
}

// ---- Random beams against the stiffness solver and the physics -----------------------------

double largest(const Array& values, std::size_t from = 0) {
    double size = 0;
    for (std::size_t i = from; i < values.size(); ++i) {
        // std::fmax returns the other argument when one is NaN, so a NaN does not enter the scale.
        // An empty range gives 0.
        size = std::fmax(size, std::fabs(values[i]));
    }
    return size;
}

void expectClose(const Array& actual,
                 const std::vector<double>& reference,
                 std::size_t from,
                 double scale,
                 const char* what) {
    for (std::size_t i = from; i < reference.size(); ++i) {
        // A scale of 0 demands exact equality, so callers pass a scale that covers the values
        // these were computed from.
        EXPECT_NEAR(actual[i], reference[i], kRelative * scale) << what << "[" << i << "]";
    }
}

// The largest simply supported rotation, shear and imposed settlement of the loads, one by one.
struct SimpleScale {
    double rotation = 0, shear = 0, settlement = 0;
};

SimpleScale simplySupportedScale(HostBeam& hb, const std::vector<ts::Load>& loads) {
    SimpleScale scale;
    for (const ts::Load& load : loads) {
        // Fresh arrays for each load: in shared ones, two loads of opposite sign could cancel and
        // make the scale too small. FORM is not called, so the values stay simply supported.
        RunArrays run(hb.slots());
        Array row = rowOf(load);
        CALCROTA(hb.n, 1, row.data(), run.leftRotation.data(), run.rightRotation.data(),
                 run.leftShear.data(), run.rightShear.data(), run.settlement.data(),
                 hb.spanLength.data(), hb.spanStiffness.data());
        scale.rotation = std::fmax(
            scale.rotation, std::fmax(largest(run.leftRotation), largest(run.rightRotation)));
        scale.shear =
            std::fmax(scale.shear, std::fmax(largest(run.leftShear), largest(run.rightShear)));
        scale.settlement = std::fmax(scale.settlement, largest(run.settlement));
    }
    return scale;
}

struct RandomCase {
    // Becomes part of the GoogleTest name, which accepts letters, digits and underscores and must
    // be unique within the suite.
    std::string name;
    int spans;
    ts::Kind kind;  // every kind together when `all`
    bool all;
};

// GoogleTest finds this overload through the namespace of RandomCase and uses it to print the
// parameter; without it the struct would be shown as raw bytes.
void PrintTo(const RandomCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<RandomCase> randomCases() {
    std::vector<RandomCase> cases;
    for (int n = 1; n <= 10; ++n) {
        for (ts::Kind kind : {ts::Kind::uniform, ts::Kind::point, ts::Kind::couple,
                              ts::Kind::linear, ts::Kind::settlement}) {
            cases.push_back({std::to_string(n) + "_spans_" + ts::kindName(kind), n, kind, false});
        }
        // With all set, kind no longer selects the loads and enters only the seed. Together with
        // the five single kinds this makes six cases per span count, 60 in total.
        cases.push_back({std::to_string(n) + "_spans_all_kinds", n, ts::Kind::uniform, true});
    }
    return cases;
}

class RandomBeams : public ::testing::TestWithParam<RandomCase> {};

// Twelve seeded beams per case, mixed rigid and elastic supports, ends fixed, elastic or nearly
// free; loads of every sign. One FORM per load, summed when all kinds act together.
TEST_P(RandomBeams, AgreeWithStiffnessSolverAndPhysics) {
    const RandomCase& c = GetParam();
    // Gives each case its own repeatable seed: 3 spans under a point load use 3002, and 3 spans
    // under all kinds 3000 + 1 + 500 = 3501. The trials draw from the same generator in turn, so
    // an extra draw in one changes the beams of the later ones.
    std::mt19937_64 rng(1000 * static_cast<unsigned>(c.spans) + static_cast<unsigned>(c.kind) +
                        (c.all ? 500 : 0));
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const ts::Beam beam = ts::randomBeam(rng, c.spans);
        std::vector<ts::Load> loads;
        if (c.all) {
            for (ts::Kind kind : {ts::Kind::uniform, ts::Kind::point, ts::Kind::couple,
                                  ts::Kind::linear, ts::Kind::settlement}) {
                loads.push_back(ts::randomLoad(rng, beam, kind));
                loads.push_back(ts::randomLoad(rng, beam, kind));
            }
        } else {
            loads.push_back(ts::randomLoad(rng, beam, c.kind));
        }
        // Built once per beam; each run below reuses the same inverse.
        HostBeam hb(beam);
        hb.build();
        // Superposition: one run per load, added up.
        RunArrays sum(hb.slots());
        for (const ts::Load& load : loads) {
            const RunArrays r = solveRun(hb, {load});
            for (std::size_t j = 0; j < hb.slots(); ++j) {
                sum.supportMoment[j] += r.supportMoment[j];
                sum.supportReaction[j] += r.supportReaction[j];
                sum.settlement[j] += r.settlement[j];
                sum.leftRotation[j] += r.leftRotation[j];
                sum.rightRotation[j] += r.rightRotation[j];
                sum.leftShear[j] += r.leftShear[j];
                sum.rightShear[j] += r.rightShear[j];
            }
        }
        // Solves for the loads together, while sum adds separate runs, so the comparison also
        // tests superposition.
        const ts::Solution ref = ts::solve(beam, loads);

        // The scale of each family of results: its largest value, but never less than what the
        // simply supported values of the loads and the other families imply through the beam (a
        // moment theta*EI/L or R*L, a reaction M/L, a rotation M*L/EI, a settlement k*R), so
        // that values that vanish in the reference are held to the round-off of the values
        // they are computed from.
        double longest = 0, shortest = 1e300, softest = 0, flexible = 0, stiff = 1e300;
        for (int s = 1; s <= hb.n; ++s) {
            longest = std::fmax(longest, hb.spanLength[s]);
            shortest = std::fmin(shortest, hb.spanLength[s]);
            // flexible is the largest L/EI of the spans and stiff the smallest. Spans with L = 4,
            // EI = 2 and L = 3, EI = 6 give 2 and 0.5, so a rotation of 0.1 implies a moment scale
            // of at least 0.1 / 0.5 = 0.2.
            flexible = std::fmax(flexible, hb.spanLength[s] / hb.spanStiffness[s]);
            stiff = std::fmin(stiff, hb.spanLength[s] / hb.spanStiffness[s]);
        }
        for (double k : beam.supportFlex) {
            softest = std::fmax(softest, k);
        }
        const SimpleScale simple = simplySupportedScale(hb, loads);
        // The order of these steps matters: rotation feeds moment, moment feeds shear, and shear
        // feeds reaction. Only then are moment and rotation raised in turn, so a reaction scale of
        // 3 on a longest span of 5 lifts the moment scale to at least 15.
        double rotationScale = std::fmax(
            std::fmax(largest(ref.leftRotation), largest(ref.rightRotation)), simple.rotation);
        double momentScale = std::fmax(largest(ref.supportMoment), rotationScale / stiff);
        const double shearScale =
            std::fmax(std::fmax(largest(ref.leftShear), largest(ref.rightShear)),
                      std::fmax(simple.shear, momentScale / shortest));
        const double reactionScale = std::fmax(largest(ref.supportReaction), shearScale);
        momentScale = std::fmax(momentScale, reactionScale * longest);
        rotationScale = std::fmax(rotationScale, momentScale * flexible);
        const double settlementScale = std::fmax(
            std::fmax(largest(ref.settlement), simple.settlement), reactionScale * softest);
        expectClose(sum.supportMoment, ref.supportMoment, 0, momentScale, "supportMoment");
        expectClose(sum.supportReaction, ref.supportReaction, 0, reactionScale, "supportReaction");
        expectClose(sum.settlement, ref.settlement, 0, settlementScale, "settlement");
        // Rotations and shears are compared from index 1, since their element 0 belongs to no
        // span; the support arrays above start at 0.
        expectClose(sum.leftRotation, ref.leftRotation, 1, rotationScale, "leftRotation");
        expectClose(sum.rightRotation, ref.rightRotation, 1, rotationScale, "rightRotation");
        expectClose(sum.leftShear, ref.leftShear, 1, shearScale, "leftShear");
        expectClose(sum.rightShear, ref.rightShear, 1, shearScale, "rightShear");

        // Equilibrium of the whole beam: vertical forces, and moments about support 0, where
        // the end restraints add the couples M_0 (clockwise at the left end) and -M_n.
        const int n = c.spans;
        double loadTotal = 0, loadMoment = 0, reactionTotal = 0, reactionMoment = 0;
        std::vector<double> supportX(static_cast<std::size_t>(n) + 1, 0.0);
        for (int s = 1; s <= n; ++s) {
            // A running sum of the lengths: spans of 4 and 3 put the supports at 0, 4 and 7.
            supportX[s] = supportX[s - 1] + beam.spanLength[s - 1];
        }
        for (const ts::Load& load : loads) {
            // For a settlement, span holds a support number that may be 0, and span - 1 would then
            // index before the start of the arrays. It puts no load on the beam, so 0 serves for
            // both values.
            const double offset = load.kind == ts::Kind::settlement ? 0 : supportX[load.span - 1];
            const double L = load.kind == ts::Kind::settlement ? 0 : beam.spanLength[load.span - 1];
            switch (load.kind) {
                case ts::Kind::uniform:
                    loadTotal += load.value * L;
                    loadMoment += load.value * L * (offset + L / 2);
                    break;
                case ts::Kind::point:
                    loadTotal += load.value;
                    loadMoment += load.value * (offset + load.position);
                    break;
                case ts::Kind::couple:
                    loadMoment += load.value;  // clockwise, like a downward force's moment
                    break;
                case ts::Kind::linear: {
                    // The trapezoid is split into two triangles, with centroids at a third and two
                    // thirds of the loaded length. For p1 = 2, p2 = 5, a = 1 and cl = 3 on the
                    // first span, the force is 10.5 and the moment 2 * 1.5 * 2 + 5 * 1.5 * 3 =
                    // 28.5.
                    const double p1 = load.value, p2 = load.endValue, a = load.position,
                                 cl = load.length;
                    loadTotal += (p1 + p2) * cl / 2;
                    loadMoment += p1 * cl / 2 * (offset + a + cl / 3) +
                                  p2 * cl / 2 * (offset + a + 2 * cl / 3);
                    break;
                }
                case ts::Kind::settlement:
                    break;
            }
        }
        for (int j = 0; j <= n; ++j) {
            reactionTotal += sum.supportReaction[j];
            reactionMoment += sum.supportReaction[j] * supportX[j];
        }
        const double forceScale = reactionScale;
        EXPECT_NEAR(reactionTotal, loadTotal, 1e-10 * forceScale) << "vertical equilibrium";
        // For a fixed span of 6 with a force of 5 at 2, the right reaction is 1.296 and the end
        // moments are -4.444 and -2.222: 1.296 * 6 + 4.444 - 2.222 = 10, the moment 5 * 2 of the
        // load.
        EXPECT_NEAR(reactionMoment - sum.supportMoment[0] + sum.supportMoment[n], loadMoment,
                    1e-10 * forceScale * supportX[n] + 1e-10 * momentScale)
            << "moment equilibrium";

        // Slope continuous over every inner support; end rotations as the restraints allow.
        for (int j = 1; j < n; ++j) {
            EXPECT_NEAR(sum.rightRotation[j], sum.leftRotation[j + 1], 1e-10 * rotationScale)
                << "support " << j;
        }
        // The sign differs between the ends because rotations are positive counterclockwise: a
        // hogging, negative moment turns the left end clockwise and the right end
        // counterclockwise. A flexibility of 0 leaves an expected rotation of 0.
        EXPECT_NEAR(sum.leftRotation[1], beam.endFlexLeft * sum.supportMoment[0],
                    1e-10 * rotationScale);
        EXPECT_NEAR(sum.rightRotation[n], -beam.endFlexRight * sum.supportMoment[n],
                    1e-10 * rotationScale);
        // Each support settles by its imposed settlement plus its flexibility times its reaction.
        for (int j = 0; j <= n; ++j) {
            // A sum, because with all kinds together two settlements are drawn and may fall on the
            // same support.
            double imposed = 0;
            for (const ts::Load& load : loads) {
                if (load.kind == ts::Kind::settlement && load.span == j) {
                    imposed += load.value;
                }
            }
            // The floor of 1e-300 keeps the tolerance from being zero when the settlement scale
            // is.
            EXPECT_NEAR(sum.settlement[j], imposed + beam.supportFlex[j] * sum.supportReaction[j],
                        1e-12 * std::fmax(settlementScale, 1e-300))
                << "support " << j;
        }
    }
}

// The generator lambda receives GoogleTest's own info object, whose member param is the
// RandomCase; hence param.param.name.
INSTANTIATE_TEST_SUITE_P(EveryKind,
                         RandomBeams,
                         ::testing::ValuesIn(randomCases()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
