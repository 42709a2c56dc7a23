// Load superposition and support results: the plastic-hinge state, the loop that runs every load
// of a table through the three-moment solution, and the support analysis.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "common/status.h"
#include "threemoment/three_moment.h"

namespace kelvo {

constexpr int kMaxSpans = 10;
constexpr int kMaxLoads = 50;
constexpr std::size_t kSupportSlots = kMaxSpans + 1;

// Plastic-hinge state: a mode (0 none, -1 redistribution factors, -2 moment capacities) and one
// coefficient per support 0..10. The C interface keeps one process-wide instance; other callers
// may keep their own.
struct HingeState {
    int mode = 0;
    std::array<double, kSupportSlots> coefficients{};
};

// End adjustment, made at the start of every analysis: at an end whose support flexibility is at
// least 99.9 (a beam end that is practically unsupported), the coefficients of the end support
// and its neighbour become neutral (1.0 for factors, -100000.0 for capacities).
void adjustHingeEnds(HingeState& hinge, std::span<const double> supportFlex, int spanCount);

// Correction of the moment at one support from the permanent moment P and the most hogging
// moment Mmin there: (c - 1) P for factors; for capacities the excess c - Mmin over the capacity
// c, capped at a third of |P|. Modes other than -1 and -2 correct nothing.
double momentCorrection(const HingeState& hinge,
                        int support,
                        double permanentMoment,
                        double minimumMoment);

// The beam as both analyses read it (span arrays 1..n and support arrays 0..n, n+1 elements).
struct AnalysisBeam {
    int spanCount;
    std::span<const double> threeMomentMatrix;
    std::span<const double> flexLeft;
    std::span<const double> flexCross;
    std::span<const double> flexRight;
    std::span<const double> spanStiffness;
    std::span<const double> spanLength;
    std::span<const double> supportFlex;
};

// Checks everything the superposition loop will read before anything changes: n in 1..10,
// m in 0..50, and every row as the loop reaches it (kind and span that fit an integer, spans in
// range unless the row is expanded, links that are 0 or a row 1..m not yet run when followed
// from a row just run). The loads table spans rows 0..m.
Status checkLoads(int spanCount, int loadCount, std::span<const double> loads);

// Outputs of the support analysis: span arrays (rotations, shears) and support arrays.
struct SupportResults {
    std::span<double> leftRotation;
    std::span<double> rightRotation;
    std::span<double> leftShear;
    std::span<double> rightShear;
    std::span<double> reaction;
    std::span<double> settlement;
    std::span<double> momentRhs;
    std::span<double> moment;
};

// Zeroes the outputs over 0..n (the first thing an analysis does to them).
void clearSupportResults(const SupportResults& out, int spanCount);

// CALCULS_APPUIS on checked input (checkLoads passed): sums of every closing run for one
// combination code, then the plastic-hinge correction.
void CALCULS_APPUIS(const AnalysisBeam& beam,
                    int loadCount,
                    int combination,
                    std::span<double> loads,
                    const SupportResults& out,
                    HingeState& hinge);

}  // namespace kelvo
