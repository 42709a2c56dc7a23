// The support analysis through the exported functions: combination codes, expanded loads and
// groups, the plastic-hinge correction, agreement with the independent solver, bounds made of the
// permanent sums and the one-signed variable parts, and statics of the corrected results.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "analysis/host_beam.h"
#include "analysis/single_load_cases.h"
#include "analysis/solver_bridge.h"
#include "boundary/boundary.h"

namespace {

using hostbeam::Guarded;
using hostbeam::HostBeam;
using hostbeam::LoadTable;
using hostbeam::Row;
using hostbeam::SupportOut;
namespace ts = kelvo::testsupport;

constexpr double kSolverTolerance = 1e-9;   // library against the independent solver
constexpr double kRoundoff = 1e-12;         // the same values summed in another order
// The end of a single span of 4 under 3 with EI = 1 turns by about qL^3/24 = 8, which against this
// flexibility leaves an end moment of about 8e-12, far below kFreeEndTolerance.
constexpr double kFreeEnd = 1e12;           // an end practically free to turn
constexpr double kFreeEndTolerance = 1e-9;  // closed forms of free ends on such an end

// The hinge mode and its coefficients belong to the process, not to a beam, and stay set from one
// call to the next. The fixture puts mode 0, no correction, back around each test, so that no
// result depends on the order in which the tests run.
class SupportAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        hostbeam::setHinge(0);
    }
    void TearDown() override {
        hostbeam::setHinge(0);
    }
};

// Symmetric about the middle support, with rigid supports and ends practically free, so the
// textbook formulas for two equal spans give the expected numbers. The list of supports is one
// longer than those of the spans.
HostBeam twoEqualSpans(double L = 4.0, double EI = 1.0) {
    return HostBeam({L, L}, {EI, EI}, {0.0, 0.0, 0.0}, kFreeEnd, kFreeEnd);
}

HostBeam threeSpans() {
    return HostBeam({4.0, 6.0, 5.0}, {2.0, 3.0, 1.5}, {0.0, 0.02, 0.0, 0.0}, 0.0, 0.0);
}

// Runs one combination: 1 takes the permanent sum, -1 and 3 the negative and positive variable
// parts, 0 and 2 the lower and upper bound made of both. The arrays start filled with 5, so a slot
// the library leaves unwritten fails the checks for zero. The checks are EXPECT because ASSERT
// needs a function that returns void.
SupportOut analyse(HostBeam& beam, LoadTable& loads, int combination, double fill = 5.0) {
    SupportOut out(beam.slots(), fill);
    EXPECT_EQ(hostbeam::supports(beam, loads, combination, out), 0);
    EXPECT_TRUE(out.guardsIntact());
    for (std::size_t i = 0; i < beam.slots(); ++i) {
        EXPECT_EQ(out.leftShear[i], 0.0);
        EXPECT_EQ(out.rightShear[i], 0.0);
    }
    EXPECT_EQ(out.leftRotation[0], 0.0);
    EXPECT_EQ(out.rightRotation[0], 0.0);
    return out;
}

void expectAll(const Guarded& actual, double expected, const char* what) {
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i], expected) << what << " at " << i;
    }
}

void expectZero(SupportOut& out) {
    // The names follow the order of out.all(), since k just counts along: an array added or moved
    // there needs the same change here.
    const char* names[] = {"leftRotation", "rightRotation", "leftShear", "rightShear",
                           "reaction",     "settlement",    "momentRhs", "moment"};
    std::size_t k = 0;
    for (Guarded* g : out.all()) {
        expectAll(*g, 0.0, names[k++]);
    }
}

void expectNear(const Guarded& actual,
                const Guarded& expected,
                double tolerance,
                const char* what) {
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
    }
}

TEST_F(SupportAnalysis, NoLoadsGiveZerosInEveryHingeMode) {
    HostBeam beam = threeSpans();
    for (int mode : {0, -1, -2}) {
        // A capacity is a hogging moment and thus negative, while a redistribution coefficient is
        // a plain factor. Without loads the permanent moment P is 0, so (0.5 - 1) P adds nothing,
        // and a moment of 0 does not reach -50.
        hostbeam::setHinge(mode, mode == -2 ? -50.0 : 0.5);
        LoadTable none(std::vector<Row>{});
        for (int combination : {-1, 0, 1, 2, 3}) {
            SupportOut out = analyse(beam, none, combination);
            expectZero(out);
        }
    }
}

TEST_F(SupportAnalysis, UnknownCombinationSumsNothing) {
    HostBeam beam = threeSpans();
    // The seventh value of a row is its category, 1 permanent and 2 variable. With one load of
    // each, an unknown code treated like a known one would show in the sums.
    LoadTable loads{Row{1.0, 0.0, 3.0, 0, 0, 0, 1.0}, Row{2.0, 2.0, -4.0, 1.0, 0, 0, 2.0}};
    for (int combination : {5, -2, 4}) {
        SupportOut out = analyse(beam, loads, combination);
        expectZero(out);
    }
}

TEST_F(SupportAnalysis, PermanentLoadOnEverySpanEqualsBothSpansAtOnce) {
    HostBeam beam = twoEqualSpans();
    // Span 0 stands for every span, and a row without a category counts as permanent. In the group
    // below, the eighth value of the first row links it to the second, so both spans are loaded as
    // one load.
    LoadTable expanded{Row{1.0, 0.0, 3.0}};
    LoadTable group{Row{1.0, 1.0, 3.0, 0, 0, 0, 1.0, 2.0}, Row{1.0, 2.0, 3.0}};
    SupportOut a = analyse(beam, expanded, 1);
    SupportOut b = analyse(beam, group, 1);
    for (std::size_t k = 0; k < 8; ++k) {
        expectNear(*a.all()[k], *b.all()[k], kRoundoff * 10, "expanded against grouped");
    }
    // Two spans of 4 under 3 with free ends: -qL^2/8 over the middle, reactions 3qL/8, 10qL/8.
    EXPECT_NEAR(a.moment[1], -6.0, kFreeEndTolerance);
    EXPECT_NEAR(a.reaction[0], 4.5, kFreeEndTolerance);
    EXPECT_NEAR(a.reaction[1], 15.0, kFreeEndTolerance);
    EXPECT_NEAR(a.reaction[2], 4.5, kFreeEndTolerance);
    // The expansion to single spans must not be written back: the caller's row still says span 0,
    // so the same table can be analysed again.
    EXPECT_EQ(expanded.at(1, hostbeam::fSpan), 0.0);
}

TEST_F(SupportAnalysis, VariableLoadOnEverySpanEntersEachBoundSpanBySpan) {
    HostBeam beam = twoEqualSpans();
    LoadTable loads{Row{1.0, 0.0, 3.0, 0, 0, 0, 2.0}};
    // Upper bound: the middle moment is hogging for the load on either span, so nothing enters.
    SupportOut upper = analyse(beam, loads, 2);
    EXPECT_EQ(upper.moment[1], 0.0);
    EXPECT_EQ(upper.momentRhs[1], 0.0);
    // Each span loaded alone lifts the far end support: the upper bound of the end reactions
    // is the near-span reaction only, the lower bound the uplift only.
    SupportOut lower = analyse(beam, loads, 0);
    // Span 1 loaded alone, as a permanent load, gives the parts to compare with: middle moment -3,
    // reactions 5.25, 7.5 and -0.75. By symmetry the load on span 2 gives them mirrored.
    LoadTable first{Row{1.0, 1.0, 3.0, 0, 0, 0, 1.0}};
    SupportOut one = analyse(beam, first, 1);
    EXPECT_NEAR(lower.moment[1], 2 * one.moment[1], kRoundoff);
    EXPECT_NEAR(lower.moment[1], -6.0, kFreeEndTolerance);  // -qL^2/16 from each span
    // 5.25 from the near span goes to the upper bound and -0.75 from the far span to the lower.
    // Entered as one load, the two would merge into 4.5 and the uplift would be lost.
    EXPECT_NEAR(upper.reaction[0], one.reaction[0], kRoundoff);
    EXPECT_NEAR(lower.reaction[0], one.reaction[2], kRoundoff);
    EXPECT_LT(one.reaction[2], 0.0);
    // Load on either span presses on the middle support, so the lower bound gets nothing and the
    // upper bound 7.5 + 7.5 = 15.
    EXPECT_EQ(lower.reaction[1], 0.0);
    EXPECT_NEAR(upper.reaction[1], 2 * one.reaction[1], kRoundoff);
}

TEST_F(SupportAnalysis, GroupIsSortedByItsClosingLoad) {
    HostBeam beam = threeSpans();
    // Permanent uniform load on span 1 linked to a variable uplift on span 3.
    LoadTable group{Row{1.0, 1.0, 3.0, 0, 0, 0, 1.0, 2.0}, Row{1.0, 3.0, -5.0, 0, 0, 0, 2.0}};
    // The group as a whole takes the category of its last row. That one is variable, so the
    // permanent sum stays empty although the first row says permanent.
    SupportOut permanentOnly = analyse(beam, group, 1);
    expectZero(permanentOnly);
    // With the closing row permanent, code 1 gives the plain sum of the group without sorting by
    // sign, which is the reference for the checks below.
    LoadTable asPermanent{Row{1.0, 1.0, 3.0, 0, 0, 0, 1.0, 2.0}, Row{1.0, 3.0, -5.0}};
    SupportOut all = analyse(beam, asPermanent, 1);
    SupportOut upper = analyse(beam, group, 2);
    SupportOut lower = analyse(beam, group, 0);
    SupportOut positive = analyse(beam, group, 3);
    SupportOut negative = analyse(beam, group, -1);
    for (std::size_t i = 0; i < beam.slots(); ++i) {
        // The sign is that of the group's sum at this support, not of its single rows: a reaction
        // of 6 from one row and -2 from the other would enter the upper bound as 4 and the lower
        // as 0.
        const double r = all.reaction[i];
        EXPECT_EQ(upper.reaction[i], r > 0 ? r : 0.0) << i;
        EXPECT_EQ(lower.reaction[i], r < 0 ? r : 0.0) << i;
        EXPECT_EQ(positive.reaction[i], upper.reaction[i]) << i;
        EXPECT_EQ(negative.reaction[i], lower.reaction[i]) << i;
        const double m = all.moment[i];
        EXPECT_EQ(upper.moment[i], m > 0 ? m : 0.0) << i;
        // momentRhs is sorted by the sign of the moment, not by its own, so that a bound keeps the
        // right-hand side belonging to the moment it took.
        EXPECT_EQ(upper.momentRhs[i], m > 0 ? all.momentRhs[i] : 0.0) << i;
        EXPECT_EQ(lower.momentRhs[i], m < 0 ? all.momentRhs[i] : 0.0) << i;
    }
}

TEST_F(SupportAnalysis, CategoryIsTruncatedAndOthersEnterNoSum) {
    HostBeam beam = threeSpans();
    LoadTable two{Row{2.0, 2.0, 4.0, 3.0, 0, 0, 2.0}};
    // 2.7 must act as 2: rounded, it would become 3, which enters no sum.
    LoadTable twoPointSeven{Row{2.0, 2.0, 4.0, 3.0, 0, 0, 2.7}};
    for (int combination : {-1, 0, 2, 3}) {
        SupportOut a = analyse(beam, two, combination);
        SupportOut b = analyse(beam, twoPointSeven, combination);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_TRUE(a.all()[k]->sameBits(*b.all()[k])) << combination << " array " << k;
        }
    }
    // 0.99 becomes 0 and enters no sum, where rounding would make it permanent.
    for (double category : {0.0, 0.99, 3.0, -1.0, 7.0}) {
        LoadTable other{Row{2.0, 2.0, 4.0, 3.0, 0, 0, category}};
        for (int combination : {-1, 0, 1, 2, 3}) {
            SupportOut out = analyse(beam, other, combination);
            expectZero(out);
        }
    }
}

TEST_F(SupportAnalysis, RedistributionAtTheMiddleSupportOfTwoSpans) {
    HostBeam beam = twoEqualSpans();
    const double q = 3.0;
    const double L = 4.0;
    LoadTable loads{Row{1.0, 0.0, q}};
    SupportOut plain = analyse(beam, loads, 1);
    // Factor 0.75 at the middle moves the moment by (0.75 - 1) x -6 = 1.5, which is qL^2/32. Over
    // spans of 4 this puts 0.375 more on each end support and takes 0.75 off the middle, so the
    // total stays 24.
    hostbeam::setHinge(-1, {1.0, 0.75, 1.0});
    SupportOut corrected = analyse(beam, loads, 1);
    EXPECT_NEAR(corrected.moment[1] - plain.moment[1], q * L * L / 32, kFreeEndTolerance);
    EXPECT_NEAR(corrected.reaction[0] - plain.reaction[0], q * L / 32, kFreeEndTolerance);
    EXPECT_NEAR(corrected.reaction[2] - plain.reaction[2], q * L / 32, kFreeEndTolerance);
    EXPECT_NEAR(corrected.reaction[1] - plain.reaction[1], -q * L / 16, kFreeEndTolerance);
    EXPECT_EQ(corrected.moment[0], plain.moment[0]);  // (1 - 1) P adds nothing
    // End rotations of a simply supported span under the end moments 0 and dM.
    const double dM = corrected.moment[1] - plain.moment[1];
    // With EI = 1 and dM = 1.5 the four changes are -1, 2, -2 and 1. The two span ends at the
    // middle support now turn by 2 and -2, no longer together, which is the rotation of the
    // plastic hinge.
    EXPECT_NEAR(corrected.leftRotation[1] - plain.leftRotation[1], -dM * L / 6, kRoundoff);
    EXPECT_NEAR(corrected.rightRotation[1] - plain.rightRotation[1], dM * L / 3, kRoundoff);
    EXPECT_NEAR(corrected.leftRotation[2] - plain.leftRotation[2], -dM * L / 3, kRoundoff);
    EXPECT_NEAR(corrected.rightRotation[2] - plain.rightRotation[2], dM * L / 6, kRoundoff);
    // Untouched by the correction.
    EXPECT_TRUE(corrected.momentRhs.sameBits(plain.momentRhs));
    EXPECT_TRUE(corrected.settlement.sameBits(plain.settlement));
}

TEST_F(SupportAnalysis, FactorZeroTakesAwayEveryPermanentSupportMoment) {
    HostBeam beam = threeSpans();
    LoadTable loads{Row{1.0, 0.0, 3.0}, Row{2.0, 2.0, 7.0, 2.5}, Row{3.0, 3.0, 4.0, 1.0}};
    hostbeam::setHinge(-1, 0.0);  // the coefficients as loaded
    for (int combination : {0, 1, 2}) {
        // The correction (0 - 1) P cancels P to the last bit, so exact zeros are expected. With no
        // variable load, the bounds 0 and 2 equal the permanent sum.
        SupportOut out = analyse(beam, loads, combination);
        expectAll(out.moment, 0.0, "moment");
    }
}

TEST_F(SupportAnalysis, CorrectionAppliesToVariableOnlySums) {
    HostBeam beam = twoEqualSpans();
    LoadTable loads{Row{1.0, 0.0, 3.0}};
    // The correction comes from the permanent moment -6 although codes -1 and 3 leave the
    // permanent sum itself out: (0.5 - 1) x -6 = 3 over the middle, and 3/4 from each span off the
    // middle reaction, -1.5 together.
    hostbeam::setHinge(-1, {1.0, 0.5, 1.0});
    SupportOut negative = analyse(beam, loads, -1);
    SupportOut positive = analyse(beam, loads, 3);
    // No variable load: the sums are the correction alone, -(0.5 - 1) qL^2/8 over the middle.
    EXPECT_NEAR(negative.moment[1], 3.0, kFreeEndTolerance);
    EXPECT_TRUE(negative.moment.sameBits(positive.moment));
    EXPECT_NEAR(negative.reaction[1], -1.5, kFreeEndTolerance);
    expectAll(negative.momentRhs, 0.0, "momentRhs");
}

TEST_F(SupportAnalysis, CapacityModeCapsTheHoggingMoment) {
    HostBeam beam = threeSpans();
    LoadTable loads{Row{1.0, 0.0, 3.0}, Row{1.0, 0.0, 4.0, 0, 0, 0, 2.0}};
    SupportOut plainLower = analyse(beam, loads, 0);
    SupportOut plainPermanent = analyse(beam, loads, 1);
    // A capacity just above the lower bound at supports 1 and 2: the excess is corrected.
    const double c1 = plainLower.moment[1] * 0.9;
    const double c2 = plainLower.moment[2] * 0.99;
    // The ends get a capacity that no moment here comes near, so moments 0 and 3 must stay as they
    // were to the last bit.
    hostbeam::setHinge(-2, {-1e9, c1, c2, -1e9});
    SupportOut lower = analyse(beam, loads, 0);
    for (std::size_t i : {1u, 2u}) {
        ASSERT_LT(plainLower.moment[i], 0.0);
        const double P = plainPermanent.moment[i];
        // The correction lifts the moment to the capacity, but by no more than a third of the
        // permanent moment. For a lower bound of -10, a capacity of -9 and P = -6 it is min(1, 2)
        // = 1; with P = -2.4 it would stop at 0.8.
        const double d = std::fmin(
            plainLower.moment[i] * (i == 1 ? 0.9 : 0.99) - plainLower.moment[i], std::fabs(P) / 3);
        EXPECT_NEAR(lower.moment[i] - plainLower.moment[i], d, kRoundoff * 100) << i;
    }
    EXPECT_EQ(lower.moment[0], plainLower.moment[0]);
    EXPECT_EQ(lower.moment[3], plainLower.moment[3]);
}

TEST_F(SupportAnalysis, EndAdjustmentPersistsAcrossCallsAndBeams) {
    // As threeSpans, but with support 0 very soft (flexibility 100) and support 1 rigid. Analysing
    // it replaces the coefficients of supports 0 and 1 in the process state by a neutral value.
    HostBeam hanging({4.0, 6.0, 5.0}, {2.0, 3.0, 1.5}, {100.0, 0.0, 0.0, 0.0}, 0.0, 0.0);
    HostBeam rigid = threeSpans();
    LoadTable loads{Row{1.0, 0.0, 3.0}};
    SupportOut plain = analyse(rigid, loads, 1);

    hostbeam::setHinge(-1, 0.5);
    SupportOut before = analyse(rigid, loads, 1);
    EXPECT_NEAR(before.moment[1], 0.5 * plain.moment[1], kRoundoff);
    // Run for its effect on the hinge state; the results are not used.
    analyse(hanging, loads, 1);
    const kelvo::HingeState& state = kelvo::processHingeState();
    EXPECT_EQ(state.coefficients[0], 1.0);
    EXPECT_EQ(state.coefficients[1], 1.0);
    EXPECT_EQ(state.coefficients[2], 0.5);
    // Another beam, later: supports 0 and 1 keep their moments, the others are halved.
    SupportOut after = analyse(rigid, loads, 1);
    EXPECT_EQ(after.moment[0], plain.moment[0]);
    EXPECT_EQ(after.moment[1], plain.moment[1]);
    EXPECT_NEAR(after.moment[2], 0.5 * plain.moment[2], kRoundoff);
    EXPECT_NEAR(after.moment[3], 0.5 * plain.moment[3], kRoundoff);
    // Setting the state again brings the factors back.
    hostbeam::setHinge(-1, 0.5);
    SupportOut reset = analyse(rigid, loads, 1);
    EXPECT_TRUE(reset.moment.sameBits(before.moment));

    // Capacity mode writes its own neutral value.
    hostbeam::setHinge(-2, -50.0);
    analyse(hanging, loads, 1);
    // Factor 1 would not be neutral in this mode, where the number is a capacity: a large negative
    // value takes its place, and support 2 keeps its -50.
    EXPECT_EQ(state.coefficients[0], -100000.0);
    EXPECT_EQ(state.coefficients[1], -100000.0);
    EXPECT_EQ(state.coefficients[2], -50.0);
}

TEST_F(SupportAnalysis, SingularMatrixGivesNaNResults) {
    // Rigid spans on rigid supports between fixed ends: no support moment can be found.
    HostBeam beam({4.0, 5.0}, {1e30, 1e30}, {0.0, 0.0, 0.0}, 0.0, 0.0);
    // The status comes from setting up the beam. The analysis itself still returns 0, which
    // analyse checks, so there the NaN values are what carries the failure into the results.
    EXPECT_EQ(beam.status, static_cast<int>(kelvo::Status::singularMatrix));
    for (std::size_t e = 0; e < beam.matrix.size(); ++e) {
        EXPECT_TRUE(std::isnan(beam.matrix[e])) << e;
    }
    EXPECT_TRUE(beam.matrix.guardsIntact());
    LoadTable loads{Row{1.0, 1.0, 3.0}};
    SupportOut out = analyse(beam, loads, 1);
    for (std::size_t i = 0; i < beam.slots(); ++i) {
        EXPECT_TRUE(std::isnan(out.moment[i])) << i;
        EXPECT_TRUE(std::isnan(out.reaction[i])) << i;
    }
}

// ---- Against the independent solver --------------------------------------------------------

// Each result is judged against the size of its kind of quantity on this beam, so that values
// that pass through zero (a rotation at a fixed end) are judged on that size.
struct Scales {
    double reaction, moment, rotation, settlement;
};

// For each quantity, the greater of its own size and the size the others imply by dimension:
// moment = reaction x length, rotation = moment x L/EI, settlement = reaction x flexibility or
// rotation x length. The beam needs at least one span, as maxL divides.
Scales scalesOf(const ts::Beam& beam, const ts::Solution& sol) {
    double maxL = 0.0;
    double maxFlex = 0.0;
    double maxK = 0.0;
    for (std::size_t i = 0; i < beam.spanLength.size(); ++i) {
        maxL = std::fmax(maxL, beam.spanLength[i]);
        maxFlex = std::fmax(maxFlex, beam.spanLength[i] / beam.stiffness[i]);
    }
    for (double k : beam.supportFlex) {
        maxK = std::fmax(maxK, k);
    }
    Scales s{};
    s.moment = std::fmax(hostbeam::sizeOf(sol.supportMoment),
                         hostbeam::sizeOf(sol.supportReaction) * maxL);
    // The order of these assignments matters: reaction and rotation use the moment scale, and
    // settlement uses both of them.
    s.reaction = std::fmax(hostbeam::sizeOf(sol.supportReaction), s.moment / maxL);
    s.rotation = std::fmax(hostbeam::sizeOf(sol.leftRotation),
                           std::fmax(hostbeam::sizeOf(sol.rightRotation), s.moment * maxFlex));
    s.settlement = std::fmax(hostbeam::sizeOf(sol.settlement),
                             std::fmax(s.reaction * maxK, s.rotation * maxL));
    return s;
}

// Runs over the solver's values from index first on; first is 1 for rotations, which are stored by
// span, counted from 1, so that slot 0 belongs to no span.
void expectMatches(const Guarded& actual,
                   const std::vector<double>& expected,
                   std::size_t first,
                   double scale,
                   const std::string& what) {
    for (std::size_t i = first; i < expected.size(); ++i) {
        EXPECT_TRUE(hostbeam::closeTo(actual[i], expected[i], scale, kSolverTolerance))
            << what << " at " << i;
    }
}

TEST_F(SupportAnalysis, SinglePermanentLoadAgreesWithTheSolver) {
    std::mt19937_64 rng(20261222);
    for (int trial = 0; trial < 12; ++trial) {
        const int n = 1 + trial % 4;
        const ts::Beam beam = ts::randomBeam(rng, n);
        HostBeam host = hostbeam::hostOf(beam);
        ASSERT_EQ(host.status, 0);
        for (ts::Kind kind : hostbeam::kAllKinds) {
            const ts::Load load = ts::randomLoad(rng, beam, kind);
            const ts::Solution sol = ts::solve(beam, {load});
            // One row alone under code 1 in mode 0 is the plain linear solution, without sorting
            // or correction, which is what the solver computes.
            LoadTable loads{hostbeam::rowOf(load)};
            SupportOut out = analyse(host, loads, 1);
            const std::string what =
                std::string(ts::kindName(kind)) + " trial " + std::to_string(trial) + " ";
            const Scales scale = scalesOf(beam, sol);
            expectMatches(out.reaction, sol.supportReaction, 0, scale.reaction, what + "reaction");
            expectMatches(out.moment, sol.supportMoment, 0, scale.moment, what + "moment");
            expectMatches(out.settlement, sol.settlement, 0, scale.settlement, what + "settlement");
            expectMatches(out.leftRotation, sol.leftRotation, 1, scale.rotation,
                          what + "leftRotation");
            expectMatches(out.rightRotation, sol.rightRotation, 1, scale.rotation,
                          what + "rightRotation");
        }
    }
}

// That each bound contains every load set it stands for is the table of bounds_bracket_test.cpp;
// here, how a bound is made.
TEST_F(SupportAnalysis, BoundsArePermanentSumsPlusTheOneSignedVariableParts) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 6; ++trial) {
        // Two to four spans. The decomposition holds in mode 0, as SetUp leaves it: a hinge
        // correction would enter codes 0, 1, -1 and 3 alike, so permanent sum plus variable part
        // would count it twice against the bound.
        const hostbeam::SingleLoadCases cases = hostbeam::singleLoadCases(rng, 2 + trial % 3);
        HostBeam host = hostbeam::hostOf(cases.beam);
        LoadTable loads(cases.rows);
        SupportOut lower = analyse(host, loads, 0);
        SupportOut upper = analyse(host, loads, 2);
        SupportOut only = analyse(host, loads, 1);
        SupportOut negative = analyse(host, loads, -1);
        SupportOut positive = analyse(host, loads, 3);
        for (std::size_t i = 0; i < host.slots(); ++i) {
            EXPECT_NEAR(lower.moment[i], only.moment[i] + negative.moment[i],
                        kRoundoff * (1 + std::fabs(lower.moment[i])));
            EXPECT_NEAR(upper.moment[i], only.moment[i] + positive.moment[i],
                        kRoundoff * (1 + std::fabs(upper.moment[i])));
            EXPECT_NEAR(lower.reaction[i], only.reaction[i] + negative.reaction[i],
                        kRoundoff * (1 + std::fabs(lower.reaction[i])));
            EXPECT_NEAR(upper.reaction[i], only.reaction[i] + positive.reaction[i],
                        kRoundoff * (1 + std::fabs(upper.reaction[i])));
            EXPECT_LE(negative.moment[i], 0.0);
            EXPECT_GE(positive.moment[i], 0.0);
            EXPECT_LE(negative.reaction[i], 0.0);
            EXPECT_GE(positive.reaction[i], 0.0);
        }
    }
}

// ---- Statics of the corrected results -------------------------------------------------------

// Sagging moment at support j computed from the left end: the moment at support 0, the
// reactions of supports 0..j-1 and the loads of spans 1..j, each about support j.
double momentFromLeft(const ts::Beam& beam,
                      const std::vector<ts::Load>& loads,
                      const Guarded& reaction,
                      double moment0,
                      int j) {
    std::vector<double> x(static_cast<std::size_t>(beam.spans()) + 1, 0.0);
    for (int i = 1; i <= beam.spans(); ++i) {
        x[static_cast<std::size_t>(i)] =
            x[static_cast<std::size_t>(i) - 1] + beam.spanLength[static_cast<std::size_t>(i) - 1];
    }
    const double X = x[static_cast<std::size_t>(j)];
    double M = moment0;
    for (int k = 0; k < j; ++k) {
        M += reaction[static_cast<std::size_t>(k)] * (X - x[static_cast<std::size_t>(k)]);
    }
    for (const ts::Load& load : loads) {
        // Loads right of support j have no part in a moment taken from the left, and a settlement
        // is no force: it shows through the reactions.
        if (load.kind == ts::Kind::settlement || load.span > j) {
            continue;
        }
        const double start = x[static_cast<std::size_t>(load.span) - 1];
        const double L = beam.spanLength[static_cast<std::size_t>(load.span) - 1];
        switch (load.kind) {
            case ts::Kind::uniform:
                M -= load.value * L * (X - start - L / 2);
                break;
            case ts::Kind::point:
                M -= load.value * (X - start - load.position);
                break;
            case ts::Kind::couple:
                // A couple adds its full value wherever it stands left of support j, so its
                // position does not enter.
                M += load.value;
                break;
            case ts::Kind::linear: {
                const double c = load.length;
                const double s0 = start + load.position;
                const double W = (load.value + load.endValue) * c / 2;
                // The resultant W about support j, with c^2 (q1/6 + q2/3) as the moment of the
                // load about its start. From 2 to 6 over c = 3, W = 12 and the moment is 9 x (1/3
                // + 2) = 21, so W acts 1.75 from s0.
                M -= (X - s0) * W - c * c * (load.value / 6 + load.endValue / 3);
                break;
            }
            case ts::Kind::settlement:
                break;
        }
    }
    return M;
}

double totalLoad(const ts::Beam& beam, const std::vector<ts::Load>& loads) {
    double W = 0.0;
    for (const ts::Load& load : loads) {
        switch (load.kind) {
            case ts::Kind::uniform:
                W += load.value * beam.spanLength[static_cast<std::size_t>(load.span) - 1];
                break;
            case ts::Kind::point:
                W += load.value;
                break;
            case ts::Kind::linear:
                W += (load.value + load.endValue) * load.length / 2;
                break;
            default:
                break;
        }
    }
    return W;
}

TEST_F(SupportAnalysis, HingeCorrectionKeepsTheReactionsInEquilibrium) {
    const ts::Beam beam{{4.0, 6.0, 5.0}, {2.0, 3.0, 1.5}, {0.0, 0.05, 0.0, 0.1}, 0.0, 0.3};
    const std::vector<ts::Load> loads{{ts::Kind::uniform, 1, 3.0},
                                      {ts::Kind::point, 2, 8.0, 2.5},
                                      {ts::Kind::couple, 2, -4.0, 4.0},
                                      {ts::Kind::linear, 3, 2.0, 1.0, 6.0, 3.5},
                                      {ts::Kind::settlement, 2, 0.01}};
    HostBeam host = hostbeam::hostOf(beam);
    std::vector<Row> rows;
    for (const ts::Load& load : loads) {
        rows.push_back(hostbeam::rowOf(load));
    }
    LoadTable table(rows);
    const double W = totalLoad(beam, loads);
    struct Mode {
        int mode;
        std::array<double, 4> coefficients;
    };
    for (const Mode& mode : {Mode{0, {0, 0, 0, 0}}, Mode{-1, {0.8, 0.6, 0.7, 1.2}},
                             Mode{-2, {-5.0, -4.0, -6.0, -3.0}}}) {
        hostbeam::setHinge(mode.mode, {mode.coefficients[0], mode.coefficients[1],
                                       mode.coefficients[2], mode.coefficients[3]});
        SupportOut out = analyse(host, table, 1);
        double sum = 0.0;
        for (std::size_t i = 0; i < host.slots(); ++i) {
            sum += out.reaction[i];
        }
        // A correction by support moments balances itself: what it adds to some reactions it takes
        // from others, so the sum remains W in each mode.
        EXPECT_NEAR(sum, W, 1e-11 * W) << "mode " << mode.mode;
        for (int j = 1; j <= 3; ++j) {
            // The moments must follow from the corrected reactions: shifting one without the other
            // would keep the sum above but break this. The start value out.moment[0] is needed
            // because the reactions say nothing about the end moment.
            EXPECT_NEAR(out.moment[static_cast<std::size_t>(j)],
                        momentFromLeft(beam, loads, out.reaction, out.moment[0], j), 1e-10 * W)
                << "mode " << mode.mode << " support " << j;
        }
    }
}

}  // namespace
