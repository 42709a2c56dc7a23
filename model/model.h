// Internal header of the C++ interface: the checks of a beam and of a hinge setting, and the
// number format of the messages.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "analysis/analysis.h"
#include "kelvo/kelvo.hpp"
#include "spans/spans.h"

namespace kelvo {

// The shortest decimal text that reads back as the same double ("6", "7.5", "1e+12").
std::string formatNumber(double value);

// Every rule of a beam, in the order of its fields; throws InputError at the first one broken.
void checkBeam(const Beam& beam);

// The hinge state of one analysis of a beam of spanCount spans: mode and 11 coefficients, the
// slots beyond support n padded; throws InputError for a wrong count or a non-finite value.
HingeState hingeStateOf(const Hinges& hinges, int spanCount);

// Checks the partial factors of each limit state: finite, 0 or more.
void checkLimitStates(std::span<const LimitState> limitStates);

// Checks an interval count of the span analysis or of the envelopes.
void checkSections(int sections);

// The bound of one column of a sign table: row 1 permanent, rows 0 and 2 the negative and
// positive variable parts.
inline Bound boundOfColumn(const std::array<double, 78>& table, std::size_t column) {
    const double negative = table[column];
    const double permanent = table[kSignColumns + column];
    const double positive = table[2 * kSignColumns + column];
    return {permanent, permanent + negative, permanent + positive, negative, positive};
}

// The results of a beam are finite numbers or refused: these checks run at the end of the
// analyses and throw InputError with the rule "the results are not finite numbers: ...".

// Every part of the bound is a finite number.
bool isFinite(const Bound& bound);

// Refuses envelopes that hold a value that is not finite, naming what makes it so: a span too
// soft for its flexibility to fit a double, else the one load that alone gives such values
// (found by analysing the beam under each load on its own through `analyse`), else the loads
// together. The analyses of the parts are not checked themselves.
void checkFiniteEnvelopes(const Beam& beam,
                          const Envelopes& envelopes,
                          const std::function<Envelopes(const Beam&)>& analyse);

// Refuses a bound whose factored bounds under one of the limit states are not finite (the bound
// itself being finite), naming the factor that overflows; `where` says which value it is ("the
// moment of span 1 at x = 3.6").
void checkFactoredBound(const Bound& bound,
                        std::span<const LimitState> limitStates,
                        const std::string& where);

// checkFactoredBound for every value of the envelopes.
void checkFactoredEnvelopes(const Envelopes& envelopes, std::span<const LimitState> limitStates);

}  // namespace kelvo
