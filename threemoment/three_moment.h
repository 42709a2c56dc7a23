// Three-moment system: the flexibilities of each span, the assembly and inversion of the matrix
// that links the support moments to the slope jumps over the supports, and the solution of the
// support moments of one load.
//
// Span arrays hold n+1 elements indexed by span 1..n (element 0 is never read or written);
// support arrays hold n+1 elements indexed by support 0..n; the matrix has (n+1)^2 elements.
#pragma once

#include <span>

#include "common/status.h"

namespace kelvo {

struct BeamFlexibilities {
    std::span<double> flexLeft;       // a_i = L_i / (3 EI_i): near-end rotation per unit moment
    std::span<double> flexCross;      // b_i = L_i / (6 EI_i): far-end rotation per unit moment
    std::span<double> flexRight;      // a'_i, equal to a_i, serving the right ends
    std::span<double> spanStiffness;  // EI_i
};

struct BeamInput {
    std::span<const double> spanLength;   // L_i
    std::span<const double> modulus;      // E_i
    std::span<const double> inertia;      // I_i
    std::span<const double> supportFlex;  // k_j, settlement per unit reaction
    double endFlexLeft;                   // e_L, end rotation per unit end moment at support 0
    double endFlexRight;                  // e_R, the same at support n
};

// CONSTRUIT_MATRICE: computes the flexibilities, then zeroes, fills and inverts the matrix in
// place. Returns singularMatrix when the inversion meets a pivot below 1e-20; the matrix is then
// filled with quiet NaN, so that nothing computed from it can pass for a result.
Status CONSTRUIT_MATRICE(int spanCount,
                         const BeamFlexibilities& out,
                         const BeamInput& beam,
                         std::span<double> threeMomentMatrix);

// REMPLIR_MATRICE_MA: writes the band entries of the matrix of order m = n+1 (m >= 2) and leaves
// every entry more than two places from the diagonal as it was.
void REMPLIR_MATRICE_MA(int matrixOrder,
                        std::span<double> threeMomentMatrix,
                        std::span<const double> spanLength,
                        std::span<const double> flexLeft,
                        std::span<const double> flexCross,
                        std::span<const double> flexRight,
                        std::span<const double> supportFlex,
                        double endFlexLeft,
                        double endFlexRight);

// The eight arrays of one run: a load computed on the continuous beam.
struct RunArrays {
    std::span<double> leftRotation;     // span array
    std::span<double> rightRotation;    // span array
    std::span<double> leftShear;        // span array
    std::span<double> rightShear;       // span array
    std::span<double> supportReaction;  // support array
    std::span<double> momentRhs;        // support array
    std::span<double> supportMoment;    // support array
    std::span<double> settlement;       // support array
};

// What FORM reads of the beam besides the run.
struct SolvedBeam {
    std::span<const double> threeMomentMatrix;  // the inverse
    std::span<const double> flexLeft;
    std::span<const double> flexCross;
    std::span<const double> flexRight;
    std::span<const double> supportFlex;
    std::span<const double> spanLength;
};

// FORM: turns simply supported end slopes, end shears and imposed settlements into the values of
// the continuous beam. Writes supportReaction, momentRhs and supportMoment over 0..n, corrects
// the four span arrays in place and adds the elastic settlements into settlement.
void FORM(int spanCount, const SolvedBeam& beam, const RunArrays& run);

}  // namespace kelvo
