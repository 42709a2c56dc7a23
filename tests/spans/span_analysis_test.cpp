// The span analysis through the exported functions: sections and columns, classification of
// closing runs by sign and category, groups and expanded loads, the hinge correction along the
// span, agreement with the independent solver, and the rows that sum to the whole load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "analysis/host_beam.h"
#include "analysis/solver_bridge.h"
#include "boundary/boundary.h"

namespace {

using hostbeam::cell;
using hostbeam::Guarded;
using hostbeam::HostBeam;
using hostbeam::LoadTable;
using hostbeam::Row;
using hostbeam::SpanOut;
using hostbeam::SupportOut;
namespace ts = kelvo::testsupport;

constexpr double kSolverTolerance = 1e-9;  // library against the independent solver
constexpr double kRoundoff = 1e-12;        // the same values summed in another order
// Given as an end argument of HostBeam, where 0.0 holds the end fixed. It is large enough for the
// end moment to vanish within the 1e-9 that the linear load test allows.
constexpr double kFreeEnd = 1e12;
constexpr double kSumTolerance = 1e-11;  // a dozen loads summed in two orders

// The hinge mode and its coefficients belong to the process, not to a beam, so a mode set by one
// test would correct the moments of the next.
class SpanAnalysis : public ::testing::Test {
protected:
    // Clears a mode left by a test outside this fixture.
    void SetUp() override {
        hostbeam::setHinge(0);
    }
    // Runs after a failed ASSERT as well, so a test that stops early still leaves mode 0 behind.
    void TearDown() override {
        hostbeam::setHinge(0);
    }
};

// Runs one analysis and hands back its four tables. The tables start filled with 5.0, so a zero
// expected by a test shows that the call cleared the element, not that nobody wrote it. The
// abscissa matters for 0 intervals only. The loads are not const because the call may rewrite
// their span field.
SpanOut analyse(HostBeam& beam,
                LoadTable& loads,
                int intervals,
                int span,
                double abscissa = 0.0,
                double fill = 5.0) {
    // Spans count from 1 and index spanLength of a HostBeam directly; the arrays of ts::Beam are
    // read at s - 1 instead. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    SpanOut out(beam.slots(), fill);
    EXPECT_EQ(
        hostbeam::spanTables(beam, loads, intervals,
                             beam.spanLength[static_cast<std::size_t>(span)], abscissa, span, out),
        0);
    EXPECT_TRUE(out.guardsIntact());
    return out;
}

// Supports count from 0, so span s lies between moment[s - 1] and moment[s]. The redistribution
// and settlement tests take their end moments from here.
SupportOut supportsOf(HostBeam& beam, LoadTable& loads, int combination) {
    SupportOut out(beam.slots());
    EXPECT_EQ(hostbeam::supports(beam, loads, combination, out), 0);
    return out;
}

// Unequal lengths and stiffnesses, two yielding supports and different ends: a mixed-up span or
// support index changes the results instead of cancelling out by symmetry.
HostBeam threeSpans() {
    return HostBeam({4.0, 6.0, 5.0}, {2.0, 3.0, 1.5}, {0.0, 0.02, 0.0, 0.01}, 0.0, 0.5);
}

HostBeam fixedSpan(double L, double EI) {
    return HostBeam({L}, {EI}, {0.0, 0.0}, 0.0, 0.0);
}

// The comparison is exact, with no tolerance, though -0.0 passes as zero.
void expectRowZero(const Guarded& table, std::size_t row, const char* what) {
    for (std::size_t c = 0; c < hostbeam::kColumns; ++c) {
        EXPECT_EQ(cell(table, row, c), 0.0) << what << " row " << row << " column " << c;
    }
}

TEST_F(SpanAnalysis, NoLoadsGiveZeroTablesInEveryHingeMode) {
    HostBeam beam = threeSpans();
    LoadTable none(std::vector<Row>{});
    for (int mode : {0, -1, -2}) {
        // Mode -1 reads its coefficients as factors on the support moments, so 0.5 would halve
        // them; mode -2 is given a negative value instead. With no load there is nothing to
        // correct in either.
        hostbeam::setHinge(mode, mode == -2 ? -50.0 : 0.5);
        SpanOut out = analyse(beam, none, 12, 2);
        for (Guarded* table : out.tables()) {
            for (std::size_t e = 0; e < hostbeam::kTableSize; ++e) {
                EXPECT_EQ((*table)[e], 0.0) << "mode " << mode << " element " << e;
            }
        }
    }
}

TEST_F(SpanAnalysis, FourIntervalsFillTheirColumnsOnly) {
    HostBeam beam({8.0, 5.0}, {2.0, 2.0}, {0.0, 0.0, 0.0}, 0.0, kFreeEnd);
    LoadTable loads{Row{1.0, 1.0, 3.0}, Row{2.0, 2.0, 4.0, 2.0}};
    SpanOut out = analyse(beam, loads, 4, 1);
    // Four intervals make five sections. Moment and shear take two columns per section, left and
    // right of it, so they fill columns 0 to 9; the deflection takes one, columns 0 to 4; the
    // reactions take two in all, for the left and right support of the span.
    for (std::size_t c = 10; c < hostbeam::kColumns; ++c) {
        for (std::size_t row = 0; row < 3; ++row) {
            EXPECT_EQ(cell(out.moment, row, c), 0.0) << c;
            EXPECT_EQ(cell(out.shear, row, c), 0.0) << c;
        }
    }
    for (std::size_t c = 5; c < hostbeam::kColumns; ++c) {
        EXPECT_EQ(cell(out.deflection, 1, c), 0.0) << c;
    }
    for (std::size_t c = 2; c < hostbeam::kColumns; ++c) {
        EXPECT_EQ(cell(out.reaction, 1, c), 0.0) << c;
    }
    // Sections at 0, 2, 4, 6 and 8: each is the single section at that abscissa.
    for (int i = 0; i <= 4; ++i) {
        // With 0 intervals the one section lies at the abscissa given and lands in the first
        // columns. The abscissae 2.0 * i and i * 8 / 4 are the same doubles, so the values can be
        // compared exactly.
        SpanOut single = analyse(beam, loads, 0, 1, 2.0 * i);
        const auto c = static_cast<std::size_t>(i);
        EXPECT_EQ(cell(single.moment, 1, 0), cell(out.moment, 1, 2 * c)) << i;
        EXPECT_EQ(cell(single.moment, 1, 1), cell(out.moment, 1, 2 * c + 1)) << i;
        EXPECT_EQ(cell(single.shear, 1, 0), cell(out.shear, 1, 2 * c)) << i;
        EXPECT_EQ(cell(single.shear, 1, 1), cell(out.shear, 1, 2 * c + 1)) << i;
        EXPECT_EQ(cell(single.deflection, 1, 0), cell(out.deflection, 1, c)) << i;
        for (std::size_t k = 2; k < hostbeam::kColumns; ++k) {
            EXPECT_EQ(cell(single.moment, 1, k), 0.0);
        }
        EXPECT_EQ(cell(single.deflection, 1, 1), 0.0);
        EXPECT_EQ(cell(single.reaction, 1, 0), cell(out.reaction, 1, 0));
    }
    // The fixed end does not move; the moment there is the support moment.
    EXPECT_EQ(cell(out.deflection, 1, 0), 0.0);
    // The support moments come from a separate exported call, which ties the ends of the span
    // tables to it. Column 9 is the right side of section 4, the last one.
    SupportOut supports = supportsOf(beam, loads, 1);
    EXPECT_NEAR(cell(out.moment, 1, 0), supports.moment[0], kRoundoff * 100);
    EXPECT_NEAR(cell(out.moment, 1, 9), supports.moment[1], kRoundoff * 100);
    EXPECT_NEAR(cell(out.reaction, 1, 0), supports.reaction[0], kRoundoff * 100);
    EXPECT_NEAR(cell(out.reaction, 1, 1), supports.reaction[1], kRoundoff * 100);
}

TEST_F(SpanAnalysis, PermanentLoadsStayInRowOne) {
    HostBeam beam = threeSpans();
    // The rows give no category, so they rely on the default of Row being the permanent category
    // 1. The values have both signs on purpose of the rule: for category 1, 1 + sign * 0 is row 1
    // either way. Span 0.0 in the first row loads all spans.
    LoadTable loads{Row{1.0, 0.0, -3.0},          Row{2.0, 2.0, 4.0, 2.0},
                    Row{3.0, 2.0, -6.0, 3.0},     Row{4.0, 2.0, 2.0, 1.0, -5.0, 4.0},
                    Row{5.0, 1.0, 0.02, 0, 0, 0}, Row{2.0, 3.0, -4.0, 1.0}};
    // The abscissa 2.5 takes effect in the second pass only, where a single section is asked for.
    for (int intervals : {12, 0}) {
        SpanOut out = analyse(beam, loads, intervals, 2, 2.5);
        for (Guarded* table : out.tables()) {
            expectRowZero(*table, 0, "permanent");
            expectRowZero(*table, 2, "permanent");
        }
    }
}

TEST_F(SpanAnalysis, VariableValuesGoToTheRowOfTheirSign) {
    const double q = 2.0, L = 6.0;
    HostBeam beam = fixedSpan(L, 3.0);
    // With q = 2, L = 6 and EI = 3 the end moments are -6, the mid-span moment is 3, the reactions
    // are 6 and the mid-span deflection is 2.25. Mid-span is section 3, so its moments stand in
    // columns 6 and 7 and its deflection in column 3.
    LoadTable loads{Row{1.0, 1.0, q, 0, 0, 0, 2.0}};
    SpanOut out = analyse(beam, loads, 6, 1);
    // Section 0: -qL^2/12 (row 0); section 3 at mid-span: +qL^2/24 (row 2).
    EXPECT_NEAR(cell(out.moment, 0, 0), -q * L * L / 12, kRoundoff * 10);
    EXPECT_NEAR(cell(out.moment, 0, 1), -q * L * L / 12, kRoundoff * 10);
    EXPECT_EQ(cell(out.moment, 2, 0), 0.0);
    EXPECT_NEAR(cell(out.moment, 2, 6), q * L * L / 24, kRoundoff * 10);
    EXPECT_NEAR(cell(out.moment, 2, 7), q * L * L / 24, kRoundoff * 10);
    EXPECT_EQ(cell(out.moment, 0, 6), 0.0);
    EXPECT_EQ(cell(out.moment, 1, 6), 0.0);
    // Reactions of a downward load are positive; deflections downward.
    EXPECT_NEAR(cell(out.reaction, 2, 0), q * L / 2, kRoundoff * 10);
    EXPECT_NEAR(cell(out.reaction, 2, 1), q * L / 2, kRoundoff * 10);
    EXPECT_NEAR(cell(out.deflection, 2, 3), q * L * L * L * L / (384 * 3.0), kRoundoff * 10);
}

TEST_F(SpanAnalysis, CategoryChoosesTheRowAsTheDoubleItIs) {
    HostBeam beam = fixedSpan(6.0, 3.0);
    // Left at the default category, this load puts each value into row 1 whatever its sign. That
    // row then serves as the list of signed values which the loop below distributes.
    LoadTable reference{Row{1.0, 1.0, 2.0}};
    SpanOut values = analyse(beam, reference, 6, 1);
    struct Case {
        double category;
        std::size_t positiveRow, negativeRow;
        bool entered;
    };
    // 1.5 sends positive values to row 1 and negative ones to row trunc(0.5) = 0; 0.5 sends
    // positive values to row 0 and negative ones to row 1; 3.5 and -1 reach no row at all.
    for (const Case c : {Case{1.5, 1, 0, true}, Case{0.5, 0, 1, true}, Case{3.5, 0, 0, false},
                         Case{-1.0, 0, 0, false}}) {
        LoadTable loads{Row{1.0, 1.0, 2.0, 0, 0, 0, c.category}};
        // analyse expects a return of 0 here too, so a category that reaches no row leaves the
        // tables at zero without failing the call.
        SpanOut out = analyse(beam, loads, 6, 1);
        for (std::size_t t = 0; t < 4; ++t) {
            const Guarded& v = *values.tables()[t];
            const Guarded& o = *out.tables()[t];
            for (std::size_t col = 0; col < hostbeam::kColumns; ++col) {
                const double x = cell(v, 1, col);
                for (std::size_t row = 0; row < 3; ++row) {
                    // A value of exactly zero meets neither condition, so all three rows are
                    // expected to hold 0.0 in its column.
                    const bool here = c.entered && ((x > 0 && row == c.positiveRow) ||
                                                    (x < 0 && row == c.negativeRow));
                    EXPECT_EQ(cell(o, row, col), here ? x : 0.0)
                        << c.category << " table " << t << " row " << row << " column " << col;
                }
            }
        }
    }
}

TEST_F(SpanAnalysis, ForceAtASectionSplitsItsTwoShears) {
    const double P = 5.0, L = 6.0;
    HostBeam beam = fixedSpan(L, 2.0);
    LoadTable loads{Row{2.0, 1.0, P, L / 2, 0, 0, 2.0}};
    // Two intervals put section 1 at x = 3, right under the force. Its shears are 2.5 in column 2
    // and -2.5 in column 3, so one section feeds row 2 from its left side and row 0 from its
    // right.
    SpanOut out = analyse(beam, loads, 2, 1);
    EXPECT_NEAR(cell(out.shear, 2, 2), P / 2, kRoundoff * 10);
    EXPECT_EQ(cell(out.shear, 0, 2), 0.0);
    EXPECT_NEAR(cell(out.shear, 0, 3), -P / 2, kRoundoff * 10);
    EXPECT_EQ(cell(out.shear, 2, 3), 0.0);
    // Fixed-ended span: M = P L / 8 under the force, -P L / 8 at the ends.
    EXPECT_NEAR(cell(out.moment, 2, 2), P * L / 8, kRoundoff * 10);
    EXPECT_NEAR(cell(out.moment, 0, 0), -P * L / 8, kRoundoff * 10);
}

TEST_F(SpanAnalysis, GroupIsClassifiedOnceAsItsClosingLoad) {
    HostBeam beam = threeSpans();
    // A permanent load on span 2 linked to a variable uplift over span 2 and a force on span 3.
    const Row first{1.0, 2.0, 3.0, 0, 0, 0, 1.0, 2.0};
    // The last field of a row is the 1-based number of the next load in the group, and 0.0 closes
    // the group: 1 leads to 2, 2 leads to 3, and 3 is the end.
    const Row second{4.0, 2.0, -9.0, 0.5, -2.0, 5.0, 2.0, 3.0};
    const Row third{2.0, 3.0, 6.0, 2.0, 0, 0, 2.0, 0.0};
    LoadTable group{first, second, third};
    // Only the closing category differs from the first table. It sends the sum of the whole group
    // to row 1, which gives the signed values to compare with.
    Row permanentThird = third;
    permanentThird.category = 1.0;
    LoadTable asPermanent{first, second, permanentThird};
    for (int intervals : {12, 0}) {
        SpanOut sorted = analyse(beam, group, intervals, 2, 1.7);
        SpanOut values = analyse(beam, asPermanent, intervals, 2, 1.7);
        int positives = 0;
        int negatives = 0;
        for (std::size_t t = 0; t < 4; ++t) {
            const Guarded& s = *sorted.tables()[t];
            const Guarded& v = *values.tables()[t];
            for (std::size_t c = 0; c < hostbeam::kColumns; ++c) {
                const double x = cell(v, 1, c);
                // The sum is classified, not its parts. If the three loads give +3, -9 and +2 in a
                // column, row 0 must hold -4 and row 2 nothing, although the first load is
                // permanent by its own category.
                EXPECT_EQ(cell(s, 2, c), x > 0 ? x : 0.0) << t << " " << c;
                EXPECT_EQ(cell(s, 0, c), x < 0 ? x : 0.0) << t << " " << c;
                EXPECT_EQ(cell(s, 1, c), 0.0) << t << " " << c;
                positives += x > 0 ? 1 : 0;
                negatives += x < 0 ? 1 : 0;
            }
        }
        // Without a value of each sign the comparisons above could pass with one of the rows never
        // used.
        EXPECT_GT(positives, 0);
        EXPECT_GT(negatives, 0);
    }
}

TEST_F(SpanAnalysis, ExpandedVariableLoadIsClassifiedSpanBySpan) {
    HostBeam beam = threeSpans();
    // Span 0.0 stands for a load on each span. Its spans are classified one by one, as in the
    // separate table, whereas the linked table adds them up before looking at the sign.
    LoadTable expanded{Row{1.0, 0.0, 3.0, 0, 0, 0, 2.0}};
    LoadTable separate{Row{1.0, 1.0, 3.0, 0, 0, 0, 2.0}, Row{1.0, 2.0, 3.0, 0, 0, 0, 2.0},
                       Row{1.0, 3.0, 3.0, 0, 0, 0, 2.0}};
    LoadTable linked{Row{1.0, 1.0, 3.0, 0, 0, 0, 2.0, 2.0}, Row{1.0, 2.0, 3.0, 0, 0, 0, 2.0, 3.0},
                     Row{1.0, 3.0, 3.0, 0, 0, 0, 2.0}};
    SpanOut a = analyse(beam, expanded, 12, 2);
    SpanOut b = analyse(beam, separate, 12, 2);
    SpanOut g = analyse(beam, linked, 12, 2);
    // The expansion must not leave the number of the last span behind, or a second analysis would
    // load that span alone.
    EXPECT_EQ(expanded.at(1, hostbeam::fSpan), 0.0);
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_TRUE(a.tables()[t]->sameBits(*b.tables()[t])) << t;
    }
    // At mid-span the loads on spans 1 and 3 hog while the load on span 2 sags: both rows
    // receive a part, and their sum is the value of the three loads together.
    EXPECT_LT(cell(a.moment, 0, 12), 0.0);
    EXPECT_GT(cell(a.moment, 2, 12), 0.0);
    EXPECT_NEAR(cell(a.moment, 0, 12) + cell(a.moment, 2, 12),
                cell(g.moment, 0, 12) + cell(g.moment, 2, 12), kRoundoff * 100);
    // Column 12 is the left side of section 6, which is mid-span. The sum of the three loads sags
    // there, so the linked group leaves row 0 empty while the expanded load fills both rows.
    EXPECT_EQ(cell(g.moment, 0, 12), 0.0);
}

TEST_F(SpanAnalysis, SettlementOfTheLeftSupportMovesTheSpanEnd) {
    HostBeam beam({4.0, 6.0, 5.0}, {2.0, 3.0, 1.5}, {0.0, 0.0, 0.0, 0.0}, 0.0, 0.0);
    const double d = 0.015;
    // A settlement names its support through the span field: 1.0 is the support right of span 1,
    // which is the left end of span 2, the span analysed.
    LoadTable loads{Row{5.0, 1.0, d}};
    SpanOut out = analyse(beam, loads, 12, 2);
    EXPECT_EQ(cell(out.deflection, 1, 0), d);
    EXPECT_EQ(cell(out.deflection, 1, 12), 0.0);
    SupportOut supports = supportsOf(beam, loads, 1);
    const double L = 6.0;
    for (int i = 0; i <= 12; ++i) {
        const double x = i * L / 12;
        // Span 2 carries no load of its own, so its moment runs straight from one support moment
        // to the other and its shear is the constant slope of that line.
        const double line = supports.moment[1] + (supports.moment[2] - supports.moment[1]) * x / L;
        EXPECT_NEAR(cell(out.moment, 1, 2 * static_cast<std::size_t>(i)), line, 1e-12) << i;
        EXPECT_NEAR(cell(out.shear, 1, 2 * static_cast<std::size_t>(i)),
                    (supports.moment[2] - supports.moment[1]) / L, 1e-12)
            << i;
    }
}

TEST_F(SpanAnalysis, LoadSpanAfterTheCall) {
    HostBeam beam = threeSpans();
    // Fractional span numbers are cut, not rounded: 2.6 becomes 2 and 3.9 becomes 3, and the cut
    // value stays in the caller's table after the call.
    LoadTable loads{Row{1.0, 0.0, 1.0}, Row{2.0, 2.6, 4.0, 1.0}, Row{5.0, 3.9, 0.01}};
    analyse(beam, loads, 3, 1);
    EXPECT_EQ(loads.at(1, hostbeam::fSpan), 0.0);
    EXPECT_EQ(loads.at(2, hostbeam::fSpan), 2.0);
    EXPECT_EQ(loads.at(3, hostbeam::fSpan), 3.0);
    HostBeam one = fixedSpan(5.0, 1.0);
    LoadTable uniform{Row{1.0, 0.0, 1.0}};
    SpanOut first = analyse(one, uniform, 5, 1);
    // On a beam of one span the 0.0 is replaced by 1.0, unlike on three spans. The second analysis
    // therefore starts from a different table and must still give the same bits.
    EXPECT_EQ(uniform.at(1, hostbeam::fSpan), 1.0);
    SpanOut second = analyse(one, uniform, 5, 1);
    EXPECT_TRUE(first.moment.sameBits(second.moment));
}

TEST_F(SpanAnalysis, LastSectionIsTheRightSupportForALinearLoad) {
    // A length for which N * L / N rounds just above L.
    const int N = 7;
    double L = 0.0;
    // Stops at the first length that qualifies. The product is formed before the division, the
    // order in which the rounding above L occurs, and the ASSERT below catches a search that finds
    // nothing.
    for (int k = 0; k < 10000 && L == 0.0; ++k) {
        const double candidate = 3.0 + 0.001 * k;
        if (N * candidate / N > candidate) {
            L = candidate;
        }
    }
    ASSERT_GT(L, 0.0);
    HostBeam beam({L}, {2.0}, {0.0, 0.0}, kFreeEnd, kFreeEnd);
    // The load runs from 0.3 L to the right support. Beyond the span a linear load contributes
    // nothing, so a last section placed at the rounded-up N * L / N would show a shear of 0
    // instead of minus the right reaction.
    LoadTable loads{Row{4.0, 1.0, 2.0, 0.3 * L, 5.0, 0.7 * L}};
    SpanOut out = analyse(beam, loads, N, 1);
    const double rightReaction = cell(out.reaction, 1, 1);
    EXPECT_GT(rightReaction, 0.0);
    EXPECT_NEAR(cell(out.shear, 1, 2 * N), -rightReaction, kRoundoff * 10);
    EXPECT_NEAR(cell(out.shear, 1, 2 * N + 1), -rightReaction, kRoundoff * 10);
    EXPECT_NEAR(cell(out.moment, 1, 2 * N), 0.0, 1e-9);  // a free end
}

TEST_F(SpanAnalysis, FactorsOfOneChangeNothing) {
    HostBeam beam = threeSpans();
    LoadTable loads{Row{1.0, 0.0, 3.0}, Row{2.0, 2.0, 5.0, 2.0, 0, 0, 2.0}};
    SpanOut plain = analyse(beam, loads, 12, 2);
    // One value sets the same factor at each support. A factor of 1 makes the correction (1 - 1) *
    // M = 0, so adding it must not disturb a single value; == accepts a zero whose sign has
    // changed.
    hostbeam::setHinge(-1, 1.0);
    SpanOut corrected = analyse(beam, loads, 12, 2);
    for (std::size_t t = 0; t < 4; ++t) {
        for (std::size_t e = 0; e < hostbeam::kTableSize; ++e) {
            EXPECT_EQ((*corrected.tables()[t])[e], (*plain.tables()[t])[e]) << t << " " << e;
        }
    }
}

TEST_F(SpanAnalysis, RedistributionAtTheRightSupportSpreadsAlongTheSpan) {
    const double kLeft = 0.02;
    const double kRight = 0.03;
    HostBeam beam({4.0, 6.0, 5.0}, {2.0, 3.0, 1.5}, {0.0, kLeft, kRight, 0.0}, 0.0, 0.0);
    // The load on span 2 is permanent by default, so both the plain moments and the correction
    // appear in row 1, the row compared below.
    LoadTable loads{Row{1.0, 2.0, 3.0}};
    const int s = 2;
    const double L = 6.0;
    const double EI = 3.0;
    SpanOut plain = analyse(beam, loads, 12, s);
    const double Mr = supportsOf(beam, loads, 1).moment[2];
    // One factor per support from 0. Supports 1 and 2 bound the span analysed: 1.0 leaves the left
    // moment alone and 0.5 halves the right one. The factors 0.7 and 0.3 belong to the outer
    // supports and must not show in span 2.
    hostbeam::setHinge(-1, {0.7, 1.0, 0.5, 0.3});
    SpanOut corrected = analyse(beam, loads, 12, s);
    // The change of the right end moment. Mr hogs and is negative, so losing half of it is a
    // positive change; the ASSERT makes sure that the comparisons below are not all between zeros.
    const double dMr = (0.5 - 1.0) * Mr;
    ASSERT_GT(dMr, 0.0);
    for (int i = 0; i <= 12; ++i) {
        const auto c = static_cast<std::size_t>(i);
        const double x = i * L / 12;
        for (std::size_t side = 0; side < 2; ++side) {
            EXPECT_NEAR(
                cell(corrected.moment, 1, 2 * c + side) - cell(plain.moment, 1, 2 * c + side),
                dMr * x / L, 1e-12)
                << i;
            EXPECT_NEAR(cell(corrected.shear, 1, 2 * c + side) - cell(plain.shear, 1, 2 * c + side),
                        dMr / L, 1e-12)
                << i;
        }
        // The sag of the simply supported span under the end moment dMr, plus the supports
        // moved by the correction's shear, both taking it with the same sign.
        const double dV = dMr / L;
        // At mid-span, x = 3, the bending part is dMr * 3 * (36 - 9) / (6 * 3 * 6) = 0.75 dMr. The
        // two supports add dMr / 6 * (0.015 + 0.01), about 0.0042 dMr, which is far above the
        // tolerance for moments of this size.
        EXPECT_NEAR(cell(corrected.deflection, 1, c) - cell(plain.deflection, 1, c),
                    dMr * x * (L * L - x * x) / (6 * EI * L) + dV * kRight * x / L +
                        dV * kLeft * (1 - x / L),
                    1e-12)
            << i;
    }
    // The reactions in the table are those of the loads; the correction is in rows 1 only.
    EXPECT_TRUE(corrected.reaction.sameBits(plain.reaction));
    expectRowZero(corrected.moment, 0, "correction");
    expectRowZero(corrected.moment, 2, "correction");
}

TEST_F(SpanAnalysis, CorrectedSpanEndsMatchTheCorrectedSupportMoments) {
    HostBeam beam = threeSpans();
    LoadTable loads{Row{1.0, 0.0, 3.0}, Row{2.0, 2.0, 5.0, 2.0, 0, 0, 2.0},
                    Row{1.0, 0.0, 2.0, 0, 0, 0, 2.0}, Row{3.0, 3.0, 4.0, 1.0}};
    // One coefficient for each of the four supports: factors in mode -1, negative moments in mode
    // -2, where -1e9 at the outer supports is far beyond what these loads produce.
    struct Mode {
        int mode;
        double c0, c1, c2, c3;
    };
    for (const Mode& m : {Mode{-1, 0.9, 0.7, 0.8, 1.1}, Mode{-2, -1e9, -3.0, -2.5, -1e9}}) {
        hostbeam::setHinge(m.mode, {m.c0, m.c1, m.c2, m.c3});
        SupportOut supports = supportsOf(beam, loads, 1);
        for (int s = 1; s <= 3; ++s) {
            SpanOut out = analyse(beam, loads, 12, s);
            // Combination 1 is compared with row 1 alone although the table also holds variable
            // loads, whose values go to rows 0 and 2. Column 0 is the left side of section 0 and
            // column 25 the right side of section 12.
            EXPECT_NEAR(cell(out.moment, 1, 0), supports.moment[static_cast<std::size_t>(s) - 1],
                        1e-11)
                << "mode " << m.mode << " span " << s;
            EXPECT_NEAR(cell(out.moment, 1, 25), supports.moment[static_cast<std::size_t>(s)],
                        1e-11)
                << "mode " << m.mode << " span " << s;
        }
    }
}

TEST_F(SpanAnalysis, EndAdjustmentOfASpanAnalysisPersists) {
    // Supports are 0, 1 and 2, and the last one is by far the most yielding. Coefficient 3 lies
    // past the end of this beam.
    HostBeam hanging({4.0, 6.0}, {2.0, 3.0}, {0.0, 0.0, 150.0}, 0.0, 0.0);
    LoadTable loads{Row{1.0, 0.0, 3.0}};
    hostbeam::setHinge(-2, -50.0);
    // The tables are dropped; what counts is the change made to the process-wide coefficients. All
    // start at -50; those of supports 1 and 2 come back as -100000 and the other two are
    // untouched. A later analysis starts from these values unless setHinge is called again.
    analyse(hanging, loads, 4, 1);
    const kelvo::HingeState& state = kelvo::processHingeState();
    EXPECT_EQ(state.coefficients[0], -50.0);
    EXPECT_EQ(state.coefficients[1], -100000.0);
    EXPECT_EQ(state.coefficients[2], -100000.0);
    EXPECT_EQ(state.coefficients[3], -50.0);
}

TEST_F(SpanAnalysis, SingularMatrixGivesNaNValues) {
    HostBeam beam({4.0, 5.0}, {1e30, 1e30}, {0.0, 0.0, 0.0}, 0.0, 0.0);
    // The status is already set once the beam is built. The analysis itself still returns 0, as
    // analyse expects, so a caller learns of the singular matrix from this status or from the NaN
    // values, not from the span call.
    ASSERT_EQ(beam.status, static_cast<int>(kelvo::Status::singularMatrix));
    LoadTable loads{Row{1.0, 1.0, 3.0}};
    SpanOut out = analyse(beam, loads, 4, 1);
    for (std::size_t c = 0; c < 10; ++c) {
        EXPECT_TRUE(std::isnan(cell(out.moment, 1, c))) << c;
    }
    EXPECT_TRUE(std::isnan(cell(out.reaction, 1, 0)));
}

// ---- Sums and the independent solver --------------------------------------------------------

TEST_F(SpanAnalysis, TheThreeRowsSumToAllLoadsAsOneGroup) {
    // A fixed seed repeats the same beams and loads on each run, so a failure can be reproduced
    // with the same standard library.
    std::mt19937_64 rng(31);
    for (int trial = 0; trial < 4; ++trial) {
        const int n = 2 + trial % 3;
        const ts::Beam beam = ts::randomBeam(rng, n);
        HostBeam host = hostbeam::hostOf(beam);
        std::vector<Row> rows;
        std::vector<Row> group;
        int r = 0;
        for (ts::Kind kind : hostbeam::kAllKinds) {
            for (int k = 0; k < 2; ++k) {
                ++r;
                // Loads 3, 6, 9 and so on are permanent and the rest variable, so the split tables
                // use row 1 as well as the two signed rows.
                const double category = (r % 3 == 0) ? 1.0 : 2.0;
                rows.push_back(hostbeam::rowOf(ts::randomLoad(rng, beam, kind), category));
                group.push_back(rows.back());
                // r counts loads from 1, so r + 1 is the row that follows. The last random load
                // points to the expanded load appended after the loop, which closes the chain. The
                // copies in rows stay unlinked.
                group.back().next = r + 1;
            }
        }
        // A variable load on every span, expanded, as well.
        rows.push_back(Row{1.0, 0.0, -2.0, 0, 0, 0, 2.0});
        group.push_back(rows.back());
        // The category of the closing load decides for the whole group, so the sum of all loads
        // goes to row 1 whatever the sign.
        group.back().category = 1.0;
        group.back().next = 0.0;
        LoadTable loads(rows);
        LoadTable together(group);
        for (int s = 1; s <= n; ++s) {
            for (int intervals : {12, 0}) {
                const double x = 0.37 * beam.spanLength[static_cast<std::size_t>(s) - 1];
                SpanOut split = analyse(host, loads, intervals, s, x);
                SpanOut whole = analyse(host, together, intervals, s, x);
                for (std::size_t t = 0; t < 4; ++t) {
                    const Guarded& a = *split.tables()[t];
                    const Guarded& b = *whole.tables()[t];
                    // The tolerance is relative to the largest value in either table: with a
                    // largest value of 200 it is 2e-9. A column where large parts cancel is thus
                    // not judged by its own small sum. The tiny start value keeps the size above
                    // zero for an empty table.
                    double size = 1e-300;
                    for (std::size_t e = 0; e < hostbeam::kTableSize; ++e) {
                        size = std::fmax(size, std::fmax(std::fabs(a[e]), std::fabs(b[e])));
                    }
                    for (std::size_t c = 0; c < hostbeam::kColumns; ++c) {
                        const double sum = cell(a, 0, c) + cell(a, 1, c) + cell(a, 2, c);
                        EXPECT_NEAR(sum, cell(b, 1, c), kSumTolerance * size)
                            << "table " << t << " column " << c << " span " << s;
                    }
                }
            }
        }
    }
}

// Reference sizes for the relative comparisons in the last test, one for each quantity; reactions
// get theirs from all supports of the beam.
struct SpanScales {
    double moment, shear, deflection;
};

// The size of each quantity along span s and at its supports, so that values passing through
// zero are judged against it.
SpanScales scalesAlong(const ts::Solution& sol, int s, double L, double EI) {
    // Starting above zero keeps each scale positive where a quantity vanishes along the whole
    // span.
    SpanScales scale{1e-300, 1e-300, 1e-300};
    for (int k = 0; k <= 48; ++k) {
        const double x = k * L / 48;
        // Both sides are sampled because shear jumps at a force and moment at a couple.
        for (int side : {-1, +1}) {
            scale.moment = std::fmax(scale.moment, std::fabs(sol.moment(s, x, side)));
            scale.shear = std::fmax(scale.shear, std::fabs(sol.shear(s, x, side)));
        }
        scale.deflection = std::fmax(scale.deflection, std::fabs(sol.deflection(s, x)));
    }
    // Moment and shear lift each other through the span length. With L = 6, a moment of 3 and a
    // shear of 2, the shear stays 2 and the moment scale rises to 12. This must come before the
    // deflection scale, which uses the lifted moment.
    scale.shear = std::fmax(scale.shear, scale.moment / L);
    scale.moment = std::fmax(scale.moment, scale.shear * L);
    // A couple next to a fixed end bends nothing: the deflection is judged against what the
    // span's moments would give.
    scale.deflection = std::fmax(scale.deflection, scale.moment * L * L / EI);
    return scale;
}

TEST_F(SpanAnalysis, SinglePermanentLoadAgreesWithTheSolverAlongEverySpan) {
    std::mt19937_64 rng(4242);
    for (int trial = 0; trial < 10; ++trial) {
        const int n = 1 + trial % 4;
        const ts::Beam beam = ts::randomBeam(rng, n);
        HostBeam host = hostbeam::hostOf(beam);
        ASSERT_EQ(host.status, 0);
        for (ts::Kind kind : hostbeam::kAllKinds) {
            const ts::Load load = ts::randomLoad(rng, beam, kind);
            const ts::Solution sol = ts::solve(beam, {load});
            // rowOf leaves the category at its default, so all values of this load are looked up
            // in row 1.
            LoadTable loads{hostbeam::rowOf(load)};
            for (int s = 1; s <= n; ++s) {
                const double L = beam.spanLength[static_cast<std::size_t>(s) - 1];
                const SpanScales scale =
                    scalesAlong(sol, s, L, beam.stiffness[static_cast<std::size_t>(s) - 1]);
                const double reactionScale = hostbeam::sizeOf(sol.supportReaction, 1e-300);
                const std::string what = std::string(ts::kindName(kind)) + " trial " +
                                         std::to_string(trial) + " span " + std::to_string(s);
                // Drawn anew in both passes, though only the pass with 0 intervals uses it.
                // Skipping the draw in the other pass would shift the random sequence and change
                // the beams and loads that follow.
                std::uniform_real_distribution<double> within(0.0, L);
                for (int intervals : {12, 0}) {
                    const double abscissa = within(rng);
                    SpanOut out = analyse(host, loads, intervals, s, abscissa);
                    for (int i = 0; i <= intervals; ++i) {
                        // The last section is taken at L itself because 12 * L / 12 can round past
                        // the end, where the solver would be asked about a point outside the span.
                        // With 0 intervals the loop runs once, at the random abscissa.
                        const double x = intervals == 0 ? abscissa : (i == 12 ? L : i * L / 12);
                        const auto c = static_cast<std::size_t>(i);
                        const std::string where = what + " x " + std::to_string(x);
                        // Side -1 of the solver matches the even column and side +1 the odd one.
                        // The two differ just where a jump falls on the section.
                        EXPECT_TRUE(hostbeam::closeTo(cell(out.moment, 1, 2 * c),
                                                      sol.moment(s, x, -1), scale.moment,
                                                      kSolverTolerance))
                            << where << " moment left";
                        EXPECT_TRUE(hostbeam::closeTo(cell(out.moment, 1, 2 * c + 1),
                                                      sol.moment(s, x, +1), scale.moment,
                                                      kSolverTolerance))
                            << where << " moment right";
                        EXPECT_TRUE(hostbeam::closeTo(cell(out.shear, 1, 2 * c),
                                                      sol.shear(s, x, -1), scale.shear,
                                                      kSolverTolerance))
                            << where << " shear left";
                        EXPECT_TRUE(hostbeam::closeTo(cell(out.shear, 1, 2 * c + 1),
                                                      sol.shear(s, x, +1), scale.shear,
                                                      kSolverTolerance))
                            << where << " shear right";
                        EXPECT_TRUE(hostbeam::closeTo(cell(out.deflection, 1, c),
                                                      sol.deflection(s, x), scale.deflection,
                                                      kSolverTolerance))
                            << where << " deflection";
                    }
                    // The solver counts supports from 0, so span s rests on s - 1 and s. Neither
                    // value depends on the section, yet both are checked with 12 intervals and
                    // with a single section.
                    EXPECT_TRUE(
                        hostbeam::closeTo(cell(out.reaction, 1, 0),
                                          sol.supportReaction[static_cast<std::size_t>(s) - 1],
                                          reactionScale, kSolverTolerance))
                        << what << " left reaction";
                    EXPECT_TRUE(hostbeam::closeTo(cell(out.reaction, 1, 1),
                                                  sol.supportReaction[static_cast<std::size_t>(s)],
                                                  reactionScale, kSolverTolerance))
                        << what << " right reaction";
                }
            }
        }
    }
}

}  // namespace
