// The extremes of a span's bounds over its whole length: exactly from the polynomials of the
// contributions where the bounds are piecewise polynomials (the static loads), and by a search
// over any evaluation of the bounds at an abscissa where they are not (with traffic, whose
// extremes at a section are an envelope of placements).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "kelvo/kelvo.hpp"
#include "model/engine/engine.h"

namespace kelvo {

// The bounds of the three values of a span at one abscissa, approached from one side.
struct SpanValues {
    Bound moment;
    Bound shear;
    Bound deflection;
};

// The bounds just left and just right of one abscissa; they differ only where a force (shear)
// or a couple (moment) acts.
struct SpanPoint {
    SpanValues left;
    SpanValues right;
};

// Evaluates the bounds of one span at abscissa x, 0 <= x <= length. Between two breakpoints
// the search reads the side that faces the inside of the piece it searches (the right side
// near the piece's start, the left side near its end), so an evaluation may, within a small
// distance of a breakpoint, give the values of the neighbouring piece on the other side.
using SpanSampler = std::function<SpanPoint(double x)>;

// For each span 1..n (at index 0..n-1), the abscissas where a bound may jump or kink for a
// reason the beam shows: the ends, the forces and couples on the span, and the two ends of each
// partial load on it; sorted, each once, within [0, length]. One pass over the loads.
std::vector<std::vector<double>> spanBreakpoints(const Beam& beam);

// The extremes of each bound of a span from its contributions as polynomials between its
// breakpoints, without sampling: each bound is the permanent part plus the variable
// contributions that make it worse, so between the zeros of those contributions (and of the
// permanent part, whose sign picks its partial factor) it is one polynomial, whose extremes lie
// at the ends of that interval or where its derivative changes sign. At the span's ends the
// values are the superposition's own (those of a section there, to the last bit). A polynomial
// that is not finite gives NaN in every value and, in every x, the first breakpoint where a bound
// is not finite (else the middle of its piece).
SpanExtremes staticSpanExtremes(int span,
                                double length,
                                const engine::SpanPolynomials& polys,
                                std::span<const LimitState> limitStates);

// The parts of one span's bounds by action, as polynomials on the same breaks: the variable
// units of `polys`, each of the action its tag names (SpanPolynomials::tag), and each permanent
// action's value, contributor 0 of permanent[k] for action permanentAction[k] (`polys` itself
// where one action holds every permanent load). actions: the count of the model's actions.
struct ActionPolynomials {
    const engine::SpanPolynomials* polys = nullptr;
    std::vector<const engine::SpanPolynomials*> permanent;
    std::vector<std::size_t> permanentAction;
    std::size_t actions = 0;
};

// The factored extremes of a span for sets that are combinations of actions
// (PartialFactors::combination), exactly from the polynomials of the parts: into
// into.<value>.factored, one pair per set. Between two points where a contribution or a
// permanent action changes sign, each bound is the worst of one polynomial per leading choice
// (or member of an envelope); its extremes lie at the ends, at the stationary points of those
// polynomials, or where two of them cross.
void combinationSpanExtremes(const ActionPolynomials& parts,
                             std::span<const LimitState> limitStates,
                             SpanExtremes& into);

// The bounds at abscissa x of the span just left and just right of x, without traffic, with
// each action's parts (Bound::actions).
SpanPoint actionPointAt(const ActionPolynomials& parts, double x);
// Only the action parts of one value (0 moment, 1 shear, 2 deflection) on one side of x (-1 just
// left, +1 just right): a bound whose other fields are 0.
Bound actionPartsAt(const ActionPolynomials& parts, double x, int value, int side);

// The static bounds at abscissa x of the span from its polynomials, just left and just right of
// x, without traffic (negativeTraffic and positiveTraffic 0).
SpanPoint staticPointAt(const engine::SpanPolynomials& polys, double x);

// The extremes of each bound of a span of `length` from its breakpoints. Each piece between two
// breakpoints is sampled on a grid, and each grid extreme that can reach the best one is
// refined by Brent's minimisation on the two grid steps around it; the permanent bounds, which
// the exact static extremes give, are only sampled. A sample that is not a finite number stops
// the search: the result then holds a NaN in every value and the abscissa of that sample in
// every x.
SpanExtremes findSpanExtremes(int span,
                              double length,
                              std::span<const double> breakpoints,
                              const SpanSampler& sample,
                              std::span<const LimitState> limitStates);

// Makes the extremes of a span at least as severe as the values of one of its sections (both
// sides of it, every bound); a value equal to an extreme moves it only to an abscissa further
// left.
void includeSection(SpanExtremes& extremes,
                    const SectionEnvelope& section,
                    std::span<const LimitState> limitStates);

}  // namespace kelvo
