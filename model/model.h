// Internal header of the C++ interface: the checks of a beam and of a hinge setting, and the
// number format of the messages.
#pragma once

#include <string>

#include "analysis/analysis.h"
#include "kelvo/kelvo.hpp"

namespace kelvo {

// The shortest decimal text that reads back as the same double ("6", "7.5", "1e+12").
std::string formatNumber(double value);

// Every rule of a beam, in the order of its fields; throws InputError at the first one broken.
void checkBeam(const Beam& beam);

// Checks a hinge setting for a beam of spanCount spans: its mode, one finite coefficient per
// support 0..n.
void checkHinges(const Hinges& hinges, int spanCount);

// The hinge state of one analysis by the C functions of a beam of spanCount spans (at most 10):
// mode and 11 coefficients, the slots beyond support n padded; throws InputError for a wrong
// count or a non-finite value.
HingeState hingeStateOf(const Hinges& hinges, int spanCount);

// Checks an interval count of the span analysis in the C functions' layout (1..12).
void checkSections(int sections);

// Checks an interval count of the envelopes (1 or more).
void checkIntervals(int sections);

}  // namespace kelvo
