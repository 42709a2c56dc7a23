// The plastic-hinge state: the correction of a support moment in both modes and the end
// adjustment at practically unsupported beam ends.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <span>
#include <string>

#include "analysis/analysis.h"

namespace {

using kelvo::HingeState;

// One call of momentCorrection. The coefficient is a factor in mode -1 and a moment in mode -2,
// and the expected number is the correction to add, not the corrected moment: factor 0.75 on -100
// expects 25, which leaves -75.
struct CorrectionCase {
    std::string name;
    int mode;
    double coefficient;
    double permanent;
    double minimum;
    double expected;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name instead of
// the raw bytes.
void PrintTo(const CorrectionCase& c, std::ostream* os) {
    *os << c.name;
}

class MomentCorrection : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(MomentCorrection, GivesTheWorkedValue) {
    const CorrectionCase& c = GetParam();
    HingeState hinge;
    hinge.mode = c.mode;
    // The other coefficients get a value that stands out if the wrong one is read: with P = -100
    // in mode -1, 99 would give (99 - 1) * -100 = -9800.
    hinge.coefficients.fill(99.0);
    hinge.coefficients[3] = c.coefficient;
    const HingeState before = hinge;
    EXPECT_DOUBLE_EQ(kelvo::momentCorrection(hinge, 3, c.permanent, c.minimum), c.expected);
    EXPECT_EQ(hinge.coefficients, before.coefficients);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    MomentCorrection,
    ::testing::Values(
        // Redistribution: (c - 1) P, the permanent moment becomes c times itself.
        CorrectionCase{"FactorOneCorrectsNothing", -1, 1.0, -100.0, -180.0, 0.0},
        CorrectionCase{"FactorThreeQuartersOnMinusHundred", -1, 0.75, -100.0, -100.0, 25.0},
        CorrectionCase{"FactorZeroTakesTheWholeMoment", -1, 0.0, -100.0, -100.0, 100.0},
        CorrectionCase{"FactorIgnoresTheMinimum", -1, 0.5, 40.0, -1e9, -20.0},
        // Capacity: the excess c - Mmin, capped at a third of |P|.
        CorrectionCase{"CapacityExcessCappedAtAThird", -2, -50.0, -60.0, -80.0, 20.0},
        CorrectionCase{"CapacityExcessBelowTheCap", -2, -50.0, -120.0, -80.0, 30.0},
        CorrectionCase{"CapacityNotReached", -2, -50.0, -60.0, -40.0, 0.0},
        CorrectionCase{"CapacityJustReachedIsNotPassed", -2, -50.0, -60.0, -50.0, 0.0},
        CorrectionCase{"CapacityWithZeroPermanentMomentCapsToZero", -2, -50.0, 0.0, -80.0, 0.0},
        // A sagging permanent moment: the capped correction still relieves the hogging moment.
        CorrectionCase{"CapacityCapKeepsItsSignForSaggingPermanent", -2, -50.0, 60.0, -80.0, 20.0},
        // Modes without a rule correct nothing.
        CorrectionCase{"ModeZero", 0, 0.5, -100.0, -100.0, 0.0},
        CorrectionCase{"ModeWithoutRule", 3, 0.5, -100.0, -100.0, 0.0},
        CorrectionCase{"ModeMinusThree", -3, -50.0, -60.0, -80.0, 0.0}),
    [](const auto& p) { return p.param.name; });

TEST(MomentCorrectionCap, ATieWithTheThirdIsNotReplaced) {
    // 0.3333333333333333 * 90 rounds to exactly 30: the excess equals the cap and stays.
    ASSERT_EQ(std::fabs(0.3333333333333333 * -90.0), 30.0);
    // The excess is -50 - (-80) = 30, and a third of 90 is also 30. With P = -89 the third falls
    // to about 29.67, below the same excess, so the cap takes over.
    HingeState hinge;
    hinge.mode = -2;
    hinge.coefficients[1] = -50.0;
    EXPECT_EQ(kelvo::momentCorrection(hinge, 1, -90.0, -80.0), 30.0);
    // Just above the cap, the third replaces it.
    EXPECT_EQ(kelvo::momentCorrection(hinge, 1, -89.0, -80.0), 0.3333333333333333 * 89.0);
}

// Looks at a fresh object, not at the process-wide state, which other tests set through
// ROTULES_PLASTIQUES.
TEST(HingeStateAsLoaded, IsModeZeroWithZeroCoefficients) {
    const HingeState hinge;
    EXPECT_EQ(hinge.mode, 0);
    for (double c : hinge.coefficients) {
        EXPECT_EQ(c, 0.0);
    }
}

// flexFirst belongs to support 0 and flexLast to support n. All eleven coefficients are expected,
// so a write beyond the end pairs fails too.
struct EndCase {
    std::string name;
    int mode;
    int spans;
    double flexFirst;
    double flexLast;
    std::array<double, 11> expected;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class EndAdjustment : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndAdjustment, SetsTheEndCoefficientsOnly) {
    const EndCase& c = GetParam();
    HingeState hinge;
    hinge.mode = c.mode;
    // 0.5 differs from both values an adjustment writes, 1 and -100000, so an untouched
    // coefficient can be told from a rewritten one.
    hinge.coefficients.fill(0.5);
    std::array<double, 11> flex{};
    // Inner supports stay at 50, below the 99.9 from which an end counts as unsupported, so only
    // the two ends can trigger a change.
    flex.fill(50.0);
    flex[0] = c.flexFirst;
    flex[static_cast<std::size_t>(c.spans)] = c.flexLast;
    // The view stops at support n: four values for three spans, all eleven for ten.
    kelvo::adjustHingeEnds(
        hinge, std::span<const double>(flex).first(static_cast<std::size_t>(c.spans) + 1), c.spans);
    EXPECT_EQ(hinge.coefficients, c.expected);
    EXPECT_EQ(hinge.mode, c.mode);
}

constexpr double h = 0.5;
// Expected at a free end in mode -2. It is so low that the excess c - Mmin stays negative for
// ordinary moments (-100000 + 80 for Mmin = -80), which makes the correction zero. Factor 1 does
// the same in mode -1 through (1 - 1) P.
constexpr double cap = -100000.0;

// A free end sets two coefficients: 0 and 1 at the left, n - 1 and n at the right, so 2 and 3 for
// three spans. With one span both pairs are 0 and 1, and a free right end alone fills the same
// places as a free left end.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    EndAdjustment,
    ::testing::Values(
        EndCase{"CapacityLeftEnd", -2, 3, 100.0, 0.0, {cap, cap, h, h, h, h, h, h, h, h, h}},
        EndCase{"CapacityRightEndAtExactly99_9",
                -2,
                3,
                0.0,
                99.9,
                {h, h, cap, cap, h, h, h, h, h, h, h}},
        EndCase{
            "JustBelowTheThresholdNothing", -2, 3, 99.89, 99.89, {h, h, h, h, h, h, h, h, h, h, h}},
        EndCase{"FactorsBothEnds", -1, 3, 1e9, 100.0, {1, 1, 1, 1, h, h, h, h, h, h, h}},
        EndCase{"FactorsOneSpanBothEnds", -1, 1, 99.9, 99.9, {1, 1, h, h, h, h, h, h, h, h, h}},
        EndCase{
            "CapacityOneSpanRightEnd", -2, 1, 0.0, 200.0, {cap, cap, h, h, h, h, h, h, h, h, h}},
        EndCase{"TenSpansRightEnd", -1, 10, 0.0, 99.9, {h, h, h, h, h, h, h, h, h, 1, 1}},
        EndCase{"ModeZeroNothing", 0, 3, 1e9, 1e9, {h, h, h, h, h, h, h, h, h, h, h}},
        EndCase{"ModeWithoutRuleNothing", 4, 3, 1e9, 1e9, {h, h, h, h, h, h, h, h, h, h, h}}),
    [](const auto& p) { return p.param.name; });

}  // namespace
