// The load superposition loop shared by the support analysis and the span analysis.
//
// One run is one load computed on one span: the run arrays are zeroed, the load cases give the
// simply supported values (CALCROTA) and FORM the continuous-beam values. Linked loads (loadNext
// naming the next row of the group) are summed into group sums; the closing run of a group
// (loadNext 0) carries them and is handed to the analysis, which classifies it by the category
// of that closing load. A uniform load of kind exactly 1.0 on span 0 is expanded: run once on
// every span. The loop writes the span of each run into the row's loadSpan, since the load cases
// read it from there, and puts 0 back after an expanded load.
//
// The analysis supplies a Step with four hooks, called for every run in this order:
//   afterDispatch(run)            after CALCROTA, before FORM (run values of the load cases)
//   evaluate(span, row, run)      after FORM
//   close(row, run) or open(run)  after the group sums and moment totals of a closing run
//                                 have been added, or for a run of an open group
#pragma once

#include <array>
#include <cstddef>

#include "analysis/analysis.h"
#include "loads/loads.h"

namespace kelvo {

// Eight run arrays of 11 doubles, for an analysis that keeps its run on its own stack.
struct RunStorage {
    std::array<double, kSupportSlots> leftRotation{};
    std::array<double, kSupportSlots> rightRotation{};
    std::array<double, kSupportSlots> leftShear{};
    std::array<double, kSupportSlots> rightShear{};
    std::array<double, kSupportSlots> supportReaction{};
    std::array<double, kSupportSlots> momentRhs{};
    std::array<double, kSupportSlots> supportMoment{};
    std::array<double, kSupportSlots> settlement{};

    RunArrays view(int spanCount) {
        const auto size = static_cast<std::size_t>(spanCount) + 1;
        return {std::span(leftRotation).first(size),    std::span(rightRotation).first(size),
                std::span(leftShear).first(size),       std::span(rightShear).first(size),
                std::span(supportReaction).first(size), std::span(momentRhs).first(size),
                std::span(supportMoment).first(size),   std::span(settlement).first(size)};
    }
};

// Per-support totals read by the plastic-hinge correction: the support moments of the
// permanent closing runs, and those plus every hogging moment of the other closing runs.
struct MomentTotals {
    std::array<double, kSupportSlots> permanentMoment{};
    std::array<double, kSupportSlots> minimumMoment{};
};

namespace detail {

// Only the five arrays that the load cases add into need zeros: FORM assigns supportReaction,
// momentRhs and supportMoment over 0..n before anything reads them.
inline void clearRun(const RunArrays& run, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        run.leftRotation[i] = 0.0;
        run.rightRotation[i] = 0.0;
        run.leftShear[i] = 0.0;
        run.rightShear[i] = 0.0;
        run.settlement[i] = 0.0;
    }
}

// The six run results that a group carries (the shears have no group sum).
struct GroupSums {
    std::array<double, kSupportSlots> supportReaction{};
    std::array<double, kSupportSlots> momentRhs{};
    std::array<double, kSupportSlots> supportMoment{};
    std::array<double, kSupportSlots> leftRotation{};
    std::array<double, kSupportSlots> rightRotation{};
    std::array<double, kSupportSlots> settlement{};
};

inline void takeGroup(double& runValue, double& groupValue) {
    runValue = runValue + groupValue;
    groupValue = 0.0;
}

}  // namespace detail

// Runs every row 1..m of a checked loads table (checkLoads passed for the same n and m).
template <class Step>
void superpose(const AnalysisBeam& beam,
               int loadCount,
               std::span<double> loads,
               const RunArrays& run,
               MomentTotals& totals,
               Step& step) {
    const int n = beam.spanCount;
    const auto size = static_cast<std::size_t>(n) + 1;
    const SolvedBeam solved{beam.threeMomentMatrix, beam.flexLeft,    beam.flexCross,
                            beam.flexRight,         beam.supportFlex, beam.spanLength};
    const SpanAccumulators accumulators{run.leftRotation, run.rightRotation, run.leftShear,
                                        run.rightShear};
    const SpanData spanData{beam.spanLength, beam.spanStiffness};
    std::array<bool, kMaxLoads + 1> processed{};
    detail::GroupSums group;

    for (int j = 1; j <= loadCount; ++j) {
        int r = j;
        for (;;) {
            const std::span<double, kRowSize> row =
                loads.subspan(static_cast<std::size_t>(r) * kRowSize).first<kRowSize>();
            if (!processed[static_cast<std::size_t>(r)]) {
                processed[static_cast<std::size_t>(r)] = true;
                const bool expanded = row[loadSpan] == 0.0 && row[loadKind] == 1.0;
                const int first = expanded ? 1 : truncateToInt(row[loadSpan]);
                const int last = expanded ? n : first;
                // Counted from first rather than up to last: a load of no effect may name span
                // 2147483647, and stepping past it would overflow the counter.
                for (int t = 0; t <= last - first; ++t) {
                    const int k = first + t;
                    detail::clearRun(run, size);
                    row[loadSpan] = static_cast<double>(k);
                    CALCROTA(n, row, accumulators, run.settlement, spanData);
                    step.afterDispatch(run);
                    FORM(n, solved, run);
                    step.evaluate(k, LoadRow(row), run);
                    if (row[loadNext] == 0.0) {
                        for (std::size_t i = 0; i < size; ++i) {
                            detail::takeGroup(run.supportReaction[i], group.supportReaction[i]);
                            detail::takeGroup(run.momentRhs[i], group.momentRhs[i]);
                            detail::takeGroup(run.supportMoment[i], group.supportMoment[i]);
                            detail::takeGroup(run.leftRotation[i], group.leftRotation[i]);
                            detail::takeGroup(run.rightRotation[i], group.rightRotation[i]);
                            detail::takeGroup(run.settlement[i], group.settlement[i]);
                            const double moment = run.supportMoment[i];
                            if (row[loadCategory] == 1.0) {
                                totals.permanentMoment[i] = totals.permanentMoment[i] + moment;
                                totals.minimumMoment[i] = totals.minimumMoment[i] + moment;
                            } else if (moment < 0.0) {
                                totals.minimumMoment[i] = totals.minimumMoment[i] + moment;
                            }
                        }
                        step.close(LoadRow(row), run);
                    } else {
                        for (std::size_t i = 0; i < size; ++i) {
                            group.supportReaction[i] += run.supportReaction[i];
                            group.momentRhs[i] += run.momentRhs[i];
                            group.supportMoment[i] += run.supportMoment[i];
                            group.leftRotation[i] += run.leftRotation[i];
                            group.rightRotation[i] += run.rightRotation[i];
                            group.settlement[i] += run.settlement[i];
                        }
                        step.open(run);
                    }
                }
                if (first != last) {
                    row[loadSpan] = 0.0;
                }
            }
            if (row[loadNext] == 0.0) {
                break;
            }
            r = truncateToInt(row[loadNext]);
        }
    }
}

}  // namespace kelvo
