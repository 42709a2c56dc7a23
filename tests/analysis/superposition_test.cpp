// The superposition loop, watched through a recording step: the order of the runs, the links,
// the expansion of a uniform load over every span, the loadSpan it leaves, the group sums and
// the moment totals.
#include "analysis/superposition.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "analysis/host_beam.h"

namespace {

using hostbeam::HostBeam;
using hostbeam::LoadTable;
using hostbeam::Row;

// Scaled in expectSum by the largest part, but by no less than 1, so small values are compared
// absolutely.
constexpr double kTolerance = 1e-12;

// One run as the loop handed it over. The vectors are copies, so what a later run writes into the
// run arrays cannot alter an earlier record.
struct Handed {
    int row;
    int span;
    // The row's loadSpan as it stood in the table during the run. The loop overwrites it while
    // expanding a load and restores it afterwards, so the table read at the end cannot show this.
    double loadSpanDuring;
    // True when the run arrived through close, false when it arrived through open because its
    // group goes on.
    bool closing;
    std::vector<double> moment;
    std::vector<double> reaction;
    std::vector<double> settlement;
    std::vector<double> momentRhs;
    std::vector<double> leftRotation;
    std::vector<double> rightRotation;
};

// Records every run as the loop hands it over.
class Recorder {
public:
    // Takes the start of the same table that the loop runs on; row numbers are computed as
    // distances from it.
    explicit Recorder(const double* base) : base_(base) {}

    void afterDispatch(const kelvo::RunArrays& /*run*/) {}
    // Must come before the open or close of the same run: open receives no row, so record relies
    // on the span, row and loadSpan kept here.
    void evaluate(int span, kelvo::LoadRow row, const kelvo::RunArrays& /*run*/) {
        span_ = span;
        // Rows are 9 doubles wide and count from 1, so a row starting 27 doubles after the base is
        // row 3.
        row_ = static_cast<int>((row.data() - base_) / 9);
        loadSpan_ = row[kelvo::loadSpan];
    }
    // The closing row has to be the row evaluated last, otherwise the group would be booked under
    // another load.
    void close(kelvo::LoadRow row, const kelvo::RunArrays& run) {
        EXPECT_EQ(static_cast<int>((row.data() - base_) / 9), row_);
        record(run, true);
    }
    void open(const kelvo::RunArrays& run) {
        record(run, false);
    }

    std::vector<Handed> runs;

private:
    void record(const kelvo::RunArrays& run, bool closing) {
        // Aggregate initialization: the order here must follow the order of the fields in Handed.
        runs.push_back({row_,
                        span_,
                        loadSpan_,
                        closing,
                        {run.supportMoment.begin(), run.supportMoment.end()},
                        {run.supportReaction.begin(), run.supportReaction.end()},
                        {run.settlement.begin(), run.settlement.end()},
                        {run.momentRhs.begin(), run.momentRhs.end()},
                        {run.leftRotation.begin(), run.leftRotation.end()},
                        {run.rightRotation.begin(), run.rightRotation.end()}});
    }

    const double* base_;
    // -1 marks that nothing was evaluated yet; 0 would not do, since a settlement of support 0
    // reports span 0.
    int span_ = -1;
    int row_ = -1;
    double loadSpan_ = -1;
};

// Hands over the beam's arrays as pointer and length, s slots each and s * s for the matrix. Keep
// the beam alive while the result is in use.
kelvo::AnalysisBeam viewOf(HostBeam& b) {
    const std::size_t s = b.slots();
    return {b.n,
            {b.matrix.data(), s * s},
            {b.flexLeft.data(), s},
            {b.flexCross.data(), s},
            {b.flexRight.data(), s},
            {b.spanStiffness.data(), s},
            {b.spanLength.data(), s},
            {b.supportFlex.data(), s}};
}

struct LoopResult {
    std::vector<Handed> runs;
    kelvo::MomentTotals totals;
};

// Checks the table, then runs the loop on it with a fresh recorder and fresh storage. The table is
// taken by reference because the loop writes loadSpan, and tests read that afterwards.
LoopResult runLoop(HostBeam& beam, LoadTable& table) {
    const auto m = static_cast<std::size_t>(table.count());
    // Row 0 is a spare row before the first load, so m loads take m + 1 rows; an empty table still
    // spans 9 doubles.
    const std::span<double> loads(table.data(), 9 * (m + 1));
    EXPECT_EQ(kelvo::checkLoads(beam.n, table.count(), loads), kelvo::Status::ok);
    Recorder recorder(table.data());
    kelvo::RunStorage storage;
    LoopResult result;
    kelvo::superpose(viewOf(beam), table.count(), loads, storage.view(beam.n), result.totals,
                     recorder);
    result.runs = recorder.runs;
    return result;
}

// The closing run of one row taken alone.
Handed alone(HostBeam& beam, Row row) {
    // The link would point outside a table of one row. The row is a copy, so the caller's keeps
    // its link.
    row.next = 0.0;
    LoadTable table{row};
    LoopResult result = runLoop(beam, table);
    // Holds only for a load that gives one run; a uniform load on span 0 of three spans would give
    // three.
    EXPECT_EQ(result.runs.size(), 1u);
    return result.runs.at(0);
}

// Unequal spans with rigid supports 0 and 2, yielding supports 1 and 3, a left end held against
// rotation and a right end practically free to rotate.
HostBeam threeSpans() {
    return HostBeam({4.0, 6.0, 5.0}, {2.0, 3.0, 1.5}, {0.0, 0.01, 0.0, 0.02}, 0.0, 1e12);
}

// Compares entry by entry with the sum of the parts; each part needs at least as many entries as
// actual.
void expectSum(const std::vector<double>& actual,
               const std::vector<std::vector<double>>& parts,
               const char* what) {
    for (std::size_t i = 0; i < actual.size(); ++i) {
        double sum = 0.0;
        double scale = 0.0;
        for (const auto& part : parts) {
            sum += part[i];
            // The largest part sets the scale, not the sum: parts of 1000 and -1000 cancel to 0
            // but may leave rounding of their own size, so 1e-9 is allowed.
            scale = std::fmax(scale, std::fabs(part[i]));
        }
        EXPECT_NEAR(actual[i], sum, kTolerance * std::fmax(scale, 1.0)) << what << " at " << i;
    }
}

TEST(SuperpositionLoop, FollowsALinkBeforeTheRowsBetween) {
    HostBeam beam = threeSpans();
    // Fields run kind, span, value, position, endValue, length, category, next; the last one links
    // this force to row 3.
    const Row force{2.0, 1.0, 10.0, 1.0, 0, 0, 1.0, 3.0};
    const Row uniform{1.0, 2.0, 2.0, 0, 0, 0, 2.0, 0.0};
    const Row couple{3.0, 3.0, 5.0, 2.0, 0, 0, 1.0, 0.0};
    LoadTable table{force, uniform, couple};
    const LoopResult result = runLoop(beam, table);

    ASSERT_EQ(result.runs.size(), 3u);
    EXPECT_EQ(result.runs[0].row, 1);
    EXPECT_FALSE(result.runs[0].closing);
    EXPECT_EQ(result.runs[1].row, 3);
    EXPECT_TRUE(result.runs[1].closing);
    EXPECT_EQ(result.runs[2].row, 2);
    EXPECT_TRUE(result.runs[2].closing);
    EXPECT_EQ(result.runs[0].span, 1);
    EXPECT_EQ(result.runs[1].span, 3);
    EXPECT_EQ(result.runs[2].span, 2);

    // Row 3 closes the group of rows 1 and 3; row 2 stands alone.
    const Handed f = alone(beam, force);
    const Handed c = alone(beam, couple);
    const Handed u = alone(beam, uniform);
    expectSum(result.runs[1].moment, {f.moment, c.moment}, "group moment");
    expectSum(result.runs[1].reaction, {f.reaction, c.reaction}, "group reaction");
    expectSum(result.runs[1].settlement, {f.settlement, c.settlement}, "group settlement");
    expectSum(result.runs[1].momentRhs, {f.momentRhs, c.momentRhs}, "group momentRhs");
    expectSum(result.runs[1].leftRotation, {f.leftRotation, c.leftRotation}, "group rotation");
    expectSum(result.runs[1].rightRotation, {f.rightRotation, c.rightRotation}, "group rotation");
    // Exact equality, because row 2 starts a new group after the first has closed: anything left
    // over from rows 1 and 3 would show.
    EXPECT_EQ(result.runs[2].moment, u.moment);
    EXPECT_EQ(result.runs[2].reaction, u.reaction);
}

TEST(SuperpositionLoop, ReachesARowRunEarlierOnlyThroughItsLink) {
    // 1 -> 2 -> 3: the counter later reaches rows 2 and 3 already run and only follows links.
    HostBeam beam = threeSpans();
    LoadTable table{Row{2.0, 1.0, 1.0, 1.0, 0, 0, 1.0, 2.0},
                    Row{2.0, 2.0, 1.0, 1.0, 0, 0, 1.0, 3.0},
                    Row{2.0, 3.0, 1.0, 1.0, 0, 0, 1.0, 0.0}};
    const LoopResult result = runLoop(beam, table);
    // A row run again when the counter reaches it would make more than three runs.
    ASSERT_EQ(result.runs.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(result.runs[static_cast<std::size_t>(r)].row, r + 1);
        EXPECT_EQ(result.runs[static_cast<std::size_t>(r)].closing, r == 2);
    }
}

TEST(SuperpositionLoop, ExpandsAUniformLoadOverEverySpanAndPutsTheZeroBack) {
    // -0.0 compares equal to 0.0, so both must expand.
    for (double zero : {0.0, -0.0}) {
        HostBeam beam = threeSpans();
        LoadTable table{Row{1.0, zero, 3.0, 0, 0, 0, 2.0, 0.0}};
        const LoopResult result = runLoop(beam, table);
        ASSERT_EQ(result.runs.size(), 3u);
        for (int k = 1; k <= 3; ++k) {
            const Handed& run = result.runs[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(run.span, k);
            EXPECT_EQ(run.loadSpanDuring, static_cast<double>(k));
            // Without a link, every span's run closes by itself, as a separate load.
            EXPECT_TRUE(run.closing);
            const Handed single = alone(beam, Row{1.0, static_cast<double>(k), 3.0});
            EXPECT_EQ(run.moment, single.moment);
        }
        EXPECT_EQ(table.at(1, hostbeam::fSpan), 0.0);
        // The comparison above also accepts -0.0, so the sign is checked separately: a plain zero
        // comes back in both cases.
        EXPECT_FALSE(std::signbit(table.at(1, hostbeam::fSpan)));
    }
}

TEST(SuperpositionLoop, ExpandedLoadOnOneSpanKeepsSpanOneAndRepeats) {
    HostBeam beam({5.0}, {2.0}, {0.0, 0.0}, 0.0, 0.0);
    LoadTable table{Row{1.0, 0.0, 3.0}};
    const LoopResult first = runLoop(beam, table);
    ASSERT_EQ(first.runs.size(), 1u);
    EXPECT_EQ(first.runs[0].span, 1);
    // The zero is not put back here, so the second pass meets an ordinary load on span 1 and must
    // give the same moments.
    EXPECT_EQ(table.at(1, hostbeam::fSpan), 1.0);
    const LoopResult second = runLoop(beam, table);
    ASSERT_EQ(second.runs.size(), 1u);
    EXPECT_EQ(second.runs[0].moment, first.runs[0].moment);
    EXPECT_EQ(table.at(1, hostbeam::fSpan), 1.0);
    // Fixed ends: -qL^2/12 at both supports.
    EXPECT_NEAR(first.runs[0].moment[0], -3.0 * 25.0 / 12.0, 1e-12);
}

TEST(SuperpositionLoop, OnlyAnExactUniformKindOnSpanZeroIsExpanded) {
    HostBeam beam = threeSpans();
    // Kind 1.5 runs as a uniform load on its truncated span; kind 2 on span 2.6 on span 2.
    LoadTable table{Row{1.5, 2.9, 3.0}, Row{2.0, 2.6, 4.0, 1.0}, Row{5.0, 0.0, 0.01}};
    const LoopResult result = runLoop(beam, table);
    ASSERT_EQ(result.runs.size(), 3u);
    EXPECT_EQ(result.runs[0].span, 2);
    EXPECT_EQ(result.runs[1].span, 2);
    // The truncated span stays in the table: 2.9 has become 2.0, unlike the restored zero of an
    // expanded load.
    EXPECT_EQ(table.at(1, hostbeam::fSpan), 2.0);
    EXPECT_EQ(table.at(2, hostbeam::fSpan), 2.0);
    EXPECT_EQ(result.runs[0].moment, alone(beam, Row{1.0, 2.0, 3.0}).moment);
    // A settlement of support 0: one run, not expanded, the support keeps its number.
    EXPECT_EQ(result.runs[2].span, 0);
    // Zero is a real support number for this kind, not a request for every span.
    EXPECT_EQ(table.at(3, hostbeam::fSpan), 0.0);
    EXPECT_NEAR(result.runs[2].settlement[0], 0.01, 1e-15);  // support 0 is rigid
}

TEST(SuperpositionLoop, ExpandedLoadInAGroupActsAsOneLoad) {
    HostBeam beam = threeSpans();
    const Row expanded{1.0, 0.0, 2.0, 0, 0, 0, 1.0, 2.0};
    const Row force{2.0, 2.0, 5.0, 3.0, 0, 0, 2.0, 0.0};
    LoadTable table{expanded, force};
    const LoopResult result = runLoop(beam, table);
    ASSERT_EQ(result.runs.size(), 4u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(result.runs[k].row, 1);
        EXPECT_EQ(result.runs[k].span, static_cast<int>(k) + 1);
        // The row is linked, so none of its three span runs closes, in contrast to an expanded
        // load standing alone.
        EXPECT_FALSE(result.runs[k].closing);
    }
    EXPECT_TRUE(result.runs[3].closing);
    EXPECT_EQ(table.at(1, hostbeam::fSpan), 0.0);
    std::vector<std::vector<double>> parts;
    std::vector<std::vector<double>> reactions;
    for (double k : {1.0, 2.0, 3.0}) {
        const Handed single = alone(beam, Row{1.0, k, 2.0});
        parts.push_back(single.moment);
        reactions.push_back(single.reaction);
    }
    const Handed f = alone(beam, force);
    parts.push_back(f.moment);
    reactions.push_back(f.reaction);
    // Four parts add up in the one closing run: the uniform load on spans 1, 2 and 3, and the
    // force.
    expectSum(result.runs[3].moment, parts, "group moment");
    expectSum(result.runs[3].reaction, reactions, "group reaction");
}

// The category of the closing row decides for the whole group; that of the first row has no
// effect.
TEST(SuperpositionLoop, MomentTotalsFollowTheClosingLoad) {
    HostBeam beam = threeSpans();
    const Row permanent{1.0, 1.0, 4.0, 0, 0, 0, 1.0, 0.0};
    const Row variable{2.0, 3.0, -6.0, 2.0, 0, 0, 2.0, 0.0};
    const Handed p = alone(beam, permanent);
    const Handed v = alone(beam, variable);

    struct Case {
        double firstCategory, secondCategory;
        bool permanentGroup;
    };
    // In the second case a variable load opens and a permanent one closes, so the group counts as
    // permanent. The third shows that 1.5 is not truncated to category 1.
    for (const Case c : {Case{1.0, 2.0, false}, Case{2.0, 1.0, true}, Case{1.0, 1.5, false}}) {
        Row first = permanent;
        first.category = c.firstCategory;
        first.next = 2.0;
        Row second = variable;
        second.category = c.secondCategory;
        LoadTable table{first, second};
        const LoopResult result = runLoop(beam, table);
        ASSERT_EQ(result.runs.size(), 2u);
        for (std::size_t i = 0; i <= 3; ++i) {
            const double group = result.runs[1].moment[i];
            EXPECT_NEAR(group, p.moment[i] + v.moment[i], kTolerance * 10);
            EXPECT_EQ(result.totals.permanentMoment[i], c.permanentGroup ? group : 0.0) << i;
            // A permanent group enters the minimum with either sign, any other only where it is
            // negative: a variable group moment of -6 gives -6, one of 4 gives 0.
            EXPECT_EQ(result.totals.minimumMoment[i], c.permanentGroup || group < 0.0 ? group : 0.0)
                << i;
        }
    }
    // Without any load nothing runs and the totals stay zero.
    LoadTable empty{};
    const LoopResult none = runLoop(beam, empty);
    EXPECT_TRUE(none.runs.empty());
    // Goes over every slot, not just the four supports of this beam.
    for (std::size_t i = 0; i < kelvo::kSupportSlots; ++i) {
        EXPECT_EQ(none.totals.permanentMoment[i], 0.0);
        EXPECT_EQ(none.totals.minimumMoment[i], 0.0);
    }
}

// Unknown kinds pass checkLoads even with spans 42 and -3 outside the beam, and each still counts
// as a run.
TEST(SuperpositionLoop, AKindWithoutCaseRunsWithZeroResults) {
    HostBeam beam = threeSpans();
    LoadTable table{Row{7.0, 42.0, 5.0, 1.0}, Row{-2.0, -3.0, 5.0}};
    const LoopResult result = runLoop(beam, table);
    ASSERT_EQ(result.runs.size(), 2u);
    for (const Handed& run : result.runs) {
        for (double m : run.moment) {
            EXPECT_EQ(m, 0.0);
        }
        for (double r : run.reaction) {
            EXPECT_EQ(r, 0.0);
        }
    }
    // The span of such a row stays as given.
    EXPECT_EQ(table.at(1, hostbeam::fSpan), 42.0);
}

}  // namespace
