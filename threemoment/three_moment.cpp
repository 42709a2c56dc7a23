#include "threemoment/three_moment.h"

#include <cstddef>
#include <limits>

#include "matrix/matrix.h"

namespace kelvo {
namespace {

std::size_t idx(int i) {
    return static_cast<std::size_t>(i);
}

std::size_t at(int row, int column, int m) {
    return idx(row) * idx(m) + idx(column);
}

}  // namespace

Status CONSTRUIT_MATRICE(int n,
                         const BeamFlexibilities& out,
                         const BeamInput& beam,
                         std::span<double> threeMomentMatrix) {
    for (int i = 1; i <= n; ++i) {
        out.spanStiffness[idx(i)] = beam.modulus[idx(i)] * beam.inertia[idx(i)];
        out.flexLeft[idx(i)] = (beam.spanLength[idx(i)] / 3) / out.spanStiffness[idx(i)];
        out.flexRight[idx(i)] = out.flexLeft[idx(i)];
        out.flexCross[idx(i)] = out.flexLeft[idx(i)] / 2;
    }
    const int m = n + 1;
    ZEROMAT(threeMomentMatrix, m);
    REMPLIR_MATRICE_MA(m, threeMomentMatrix, beam.spanLength, out.flexLeft, out.flexCross,
                       out.flexRight, beam.supportFlex, beam.endFlexLeft, beam.endFlexRight);
    double pivotProduct = 1.0;
    int singular = 0;
    MATINV(threeMomentMatrix, m, pivotProduct, singular);
    if (singular != 0) {
        const std::size_t count = squareSize(m);
        for (std::size_t e = 0; e < count; ++e) {
            threeMomentMatrix[e] = std::numeric_limits<double>::quiet_NaN();
        }
        return Status::singularMatrix;
    }
    return Status::ok;
}

// The matrix is B + sum over supports i of k_i c_i c_i^T: B tridiagonal with the near-end
// flexibilities of the two spans over each support on the diagonal (plus e_L, e_R at the ends)
// and the cross flexibility of each span beside it; c_i the change of the reactions under unit
// support moments. Each sum is formed left to right in the order the terms are written.
void REMPLIR_MATRICE_MA(int m,
                        std::span<double> t,
                        std::span<const double> spanLength,
                        std::span<const double> a,
                        std::span<const double> b,
                        std::span<const double> ap,
                        std::span<const double> k,
                        double endFlexLeft,
                        double endFlexRight) {
    const int n = m - 1;
    auto L = [&](int i) { return spanLength[idx(i)]; };
    auto K = [&](int j) { return k[idx(j)]; };
    for (int j = 1; j <= n - 1; ++j) {
        const double inverseSum = 1 / L(j) + 1 / L(j + 1);
        t[at(j, j, m)] = ap[idx(j)] + a[idx(j + 1)] + K(j - 1) / (L(j) * L(j)) +
                         K(j) * (inverseSum * inverseSum) + K(j + 1) / (L(j + 1) * L(j + 1));
        const double across = K(j) / (L(j) * L(j + 1));
        t[at(j - 1, j + 1, m)] = across;
        t[at(j + 1, j - 1, m)] = across;
    }
    t[at(0, 0, m)] = endFlexLeft + a[1] + (K(0) + K(1)) / (L(1) * L(1));
    t[at(n, n, m)] = endFlexRight + ap[idx(n)] + (K(n - 1) + K(n)) / (L(n) * L(n));
    for (int j = 2; j <= n - 1; ++j) {
        const double value = b[idx(j)] - (K(j - 1) / L(j)) * (1 / L(j - 1) + 1 / L(j)) -
                             (K(j) / L(j)) * (1 / L(j) + 1 / L(j + 1));
        t[at(j, j - 1, m)] = value;
        t[at(j - 1, j, m)] = value;
    }
    if (n == 1) {
        const double value = b[1] - (K(0) + K(1)) / (L(1) * L(1));
        t[at(0, 1, m)] = value;
        t[at(1, 0, m)] = value;
    } else {
        const double first = b[1] - K(0) / (L(1) * L(1)) - (K(1) / L(1)) * (1 / L(1) + 1 / L(2));
        t[at(0, 1, m)] = first;
        t[at(1, 0, m)] = first;
        const double last =
            b[idx(n)] - K(n) / (L(n) * L(n)) - (K(n - 1) / L(n)) * (1 / L(n - 1) + 1 / L(n));
        t[at(n - 1, n, m)] = last;
        t[at(n, n - 1, m)] = last;
    }
}

void FORM(int n, const SolvedBeam& beam, const RunArrays& run) {
    auto L = [&](int i) { return beam.spanLength[idx(i)]; };
    auto k = [&](int j) { return beam.supportFlex[idx(j)]; };
    std::span<double> R = run.supportReaction;
    std::span<double> M = run.supportMoment;
    std::span<double> rhs = run.momentRhs;

    // Reactions of the spans taken as simply supported: the jump of shear over each support.
    auto formReactions = [&] {
        R[0] = run.leftShear[1];
        for (int j = 1; j <= n - 1; ++j) {
            R[idx(j)] = -run.rightShear[idx(j)] + run.leftShear[idx(j + 1)];
        }
        R[idx(n)] = -run.rightShear[idx(n)];
    };
    formReactions();

    // Slope jump over each support plus the turn of the chords under the settlements k_j R_j.
    rhs[0] = k(0) * R[0] / L(1) + run.leftRotation[1] - R[1] * k(1) / L(1);
    for (int j = 1; j <= n - 1; ++j) {
        rhs[idx(j)] = -run.rightRotation[idx(j)] + run.leftRotation[idx(j + 1)] -
                      R[idx(j - 1)] * k(j - 1) / L(j) +
                      R[idx(j)] * k(j) * (1 / L(j) + 1 / L(j + 1)) -
                      R[idx(j + 1)] * k(j + 1) / L(j + 1);
    }
    rhs[idx(n)] =
        -run.rightRotation[idx(n)] - R[idx(n - 1)] * k(n - 1) / L(n) + R[idx(n)] * k(n) / L(n);

    PRODVEC(M, beam.threeMomentMatrix, rhs, n + 1);

    // The end moments add the constant shear (M_i - M_{i-1}) / L_i along each span.
    // Both ends use the same two quotients; they are formed once, since the store into
    // rightShear would otherwise make the compiler read M and L again and divide again.
    for (int i = 1; i <= n; ++i) {
        const double rightPart = M[idx(i)] / L(i);
        const double leftPart = M[idx(i - 1)] / L(i);
        run.rightShear[idx(i)] = rightPart - leftPart + run.rightShear[idx(i)];
        run.leftShear[idx(i)] = run.leftShear[idx(i)] - leftPart + rightPart;
    }
    formReactions();

    for (int i = 1; i <= n; ++i) {
        const double chordTurn = (k(i - 1) * R[idx(i - 1)] - k(i) * R[idx(i)]) / L(i);
        run.leftRotation[idx(i)] = run.leftRotation[idx(i)] -
                                   beam.flexLeft[idx(i)] * M[idx(i - 1)] -
                                   beam.flexCross[idx(i)] * M[idx(i)] + chordTurn;
        run.rightRotation[idx(i)] = beam.flexCross[idx(i)] * M[idx(i - 1)] +
                                    run.rightRotation[idx(i)] + beam.flexRight[idx(i)] * M[idx(i)] +
                                    chordTurn;
    }
    for (int j = 0; j <= n; ++j) {
        run.settlement[idx(j)] = R[idx(j)] * k(j) + run.settlement[idx(j)];
    }
}

}  // namespace kelvo
