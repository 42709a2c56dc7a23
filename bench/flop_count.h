// Floating-point operations that the analyses need, counted once per beam.
//
// A flop is one addition, subtraction, multiplication or division of doubles, counted as the
// formulas of the library are written (a power x*x*x is two multiplications, a repeated
// subexpression is counted each time the formula writes it). Comparisons, absolute values,
// negations, copies and conversions are not counted. The counts follow the branches each beam
// takes: a counting pass runs the library's own superposition loop with counting hooks, so the
// kinds of load, the region of each section, the signs that decide which values a support
// analysis adds, and the zero values of the sign tables are those of the beam itself.
#pragma once

#include "bench_beams.h"

namespace kelvo::bench {

// CONSTRUIT_MATRICE of an n-span beam: flexibilities, band entries and Gauss-Jordan inversion.
double matrixFlops(int spanCount);

// CALCULS_APPUIS of a beam for one combination code (the hinge mode is the beam's).
double supportFlops(const HostBeam& beam, int combination);

// CALCULS_TRAVEES of span s with N intervals.
double spanFlops(const HostBeam& beam, int span, int intervals);

// The complete analysis: matrix, codes 0, 1 and 2, every span with 12 intervals.
double completeFlops(const HostBeam& beam);

}  // namespace kelvo::bench
