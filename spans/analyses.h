// The C functions' engine as the rest of the library reaches it: the three-moment matrix, the
// closed-form load cases of a simply supported span, and the support and span analyses, under
// English names. Each call forwards to the operation of the same meaning, with its own operation
// order, so results through this header are those of the exported functions to the last bit.
// The model and its engine include this header only; the upper-case names stay inside the
// engine's folders and the exported adapters.
#pragma once

#include <span>

#include "analysis/analysis.h"
#include "analysis/superposition.h"
#include "common/status.h"
#include "loads/loads.h"
#include "spans/spans.h"
#include "threemoment/three_moment.h"

namespace kelvo::classic {

// Flexibilities and the inverted three-moment matrix of a beam of spanCount spans (at most 10);
// singularMatrix when the inversion meets a pivot below 1e-20.
inline Status buildThreeMomentMatrix(int spanCount,
                                     const BeamFlexibilities& out,
                                     const BeamInput& beam,
                                     std::span<double> threeMomentMatrix) {
    return CONSTRUIT_MATRICE(spanCount, out, beam, threeMomentMatrix);
}

// Adds the simply supported end rotations and end shears of one load row into acc (and a
// settlement into settlement): the caller zeroes them.
inline void addSimpleSpanCase(int spanCount,
                              LoadRow row,
                              const SpanAccumulators& acc,
                              std::span<double> settlement,
                              const SpanData& span) {
    CALCROTA(spanCount, row, acc, settlement, span);
}

// The support analysis of one combination code over the loads table (loadSpan rewritten).
inline void supportAnalysis(const AnalysisBeam& beam,
                            int loadCount,
                            int combination,
                            std::span<double> loads,
                            const SupportResults& out,
                            HingeState& hinge) {
    CALCULS_APPUIS(beam, loadCount, combination, loads, out, hinge);
}

// The span analysis of one span into its four sign tables (loadSpan rewritten).
inline void spanAnalysis(const AnalysisBeam& beam,
                         int loadCount,
                         const SpanRequest& request,
                         std::span<double> loads,
                         const RunArrays& run,
                         const SpanTables& tables,
                         HingeState& hinge) {
    CALCULS_TRAVEES(beam, loadCount, request, loads, run, tables, hinge);
}

}  // namespace kelvo::classic
