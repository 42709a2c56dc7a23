// Polynomials of degree five or less on the reference interval -1 <= u <= 1: what each load's
// contribution to a moment, shear or deflection is between two points where loads start, stop
// or act (a trapezoidal load's deflection is of degree five, everything else of less).
#pragma once

#include <array>
#include <span>
#include <vector>

namespace kelvo::engine {

inline constexpr int kPolyTerms = 6;

// c[0] + c[1] u + ... + c[5] u^5.
using Poly = std::array<double, kPolyTerms>;

// The six interpolation nodes on [-1, 1] (the extreme points of the Chebyshev polynomial of
// degree five, -cos(i pi / 5), in increasing order, the first -1 and the last 1 exactly): a
// polynomial of degree five is fitted from its values there (fitPoly), well conditioned, and
// the values at the two ends are values of the piece's own limits.
const std::array<double, kPolyTerms>& fitNodes();

// The coefficients of the polynomial through values[i] at fitNodes()[i]. Coefficients below
// 1e-14 of the largest value are rounding, not shape, and are set to 0, so that the degree is
// the true one (a moment linear along the span comes out linear).
Poly fitPoly(std::span<const double, kPolyTerms> values);

// p(alpha + beta u): the same polynomial on a sub-interval, in that interval's own variable
// (only the terms up to p's degree are formed).
Poly compose(const Poly& p, double alpha, double beta);

double evaluate(const Poly& p, double u);
// p(u) and p'(u) together.
std::array<double, 2> evaluateWithSlope(const Poly& p, double u);
Poly derivative(const Poly& p);
// The degree of p: the index of its last non-zero coefficient (0 for a constant or zero).
int degree(const Poly& p);

// Appends to `roots`, in increasing order, every abscissa in the open interval (lo, hi) where p
// changes sign: each root of odd multiplicity, found to the last bits by bisection safeguarded
// Newton steps on an interval where p is monotone. Roots of even multiplicity (where p touches
// 0 and turns back) change no sign and are left out.
void signChanges(const Poly& p, double lo, double hi, std::vector<double>& roots);

// An upper bound of |p''| on [lo, hi] (within [-1, 1]), from the magnitudes of the coefficients.
double curvatureBound(const Poly& p, double lo, double hi);

}  // namespace kelvo::engine
