// The constants of the beam-file format and the limits of what a beam file may ask for. The
// reader, the writer, the schema (beam.schema.json) and the documentation of the format follow
// these values.
#pragma once

#include <cstddef>

#include "kelvo/kelvo.hpp"

namespace kelvo::beamfile {

// End restraints by name: "pinned" is a rotational flexibility of 1e12, "fixed" one of 0.
inline constexpr double kPinnedFlexibility = 1e12;
inline constexpr double kFixedFlexibility = 0.0;
static_assert(kPinnedFlexibility == kPinnedEnd && kFixedFlexibility == kFixedEnd);

// The hinge coefficients of supports n+1..10 that the C functions take beyond those of the file.
inline constexpr double kRedistributionFill = 1.0;
inline constexpr double kCapacityFill = -1e5;

// Intervals per span when the file gives no "sections".
inline constexpr int kDefaultSections = 12;

// Limits of the reader. Each refusal names the limit it meets.
// The file, checked before parsing.
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
// Arrays and objects inside one another: a beam file nests three deep ("loads", a load, its
// fields); anything deeper is refused while parsing, before it is built.
inline constexpr std::size_t kMaxDepth = 16;
// JSON values of the whole document (numbers, strings, literals, arrays and objects), counted
// while parsing: they bound the memory of the parsed document to a few hundred bytes each.
inline constexpr std::size_t kMaxValues = 4'000'000;
// Members of one object; "factors" holds the sets of partial factors by name, so this is also
// the number of those sets.
inline constexpr std::size_t kMaxFactorSets = 100;
// Actions of a beam file; and sets of factors of the results: the sets of "factors", the
// combinations and the envelopes together are at most kMaxFactorSets.
inline constexpr std::size_t kMaxActions = 100;
// Characters (code points) of the title, and of every name: units, groups, actions, sets of
// factors, combinations and envelopes.
inline constexpr std::size_t kMaxTitleLength = 200;
inline constexpr std::size_t kMaxNameLength = 100;
// The results: spans x (sections + 1) x 25 numbers (moment and shear just left and just right of
// each section and the deflection, each with its permanent value, its two bounds and their
// variable parts).
inline constexpr double kMaxSectionValues = 1e7;
inline constexpr int kValuesPerSection = 25;
// A beam with actions carries two more numbers per action in each of the five values of a
// section (each action's parts of the bounds).
inline constexpr std::size_t kValuesPerActionSection = 10;
// An influence listing holds 3 numbers per position (the position, the value under the force
// there, the side): its positions, the model's and the command's alike, are bounded by the same
// limit on the numbers of the results as the sections, and so are the values of influence lines
// (one per position of each line).
inline constexpr int kValuesPerInfluencePosition = 3;
inline constexpr double kMaxInfluencePositions = kMaxSectionValues / kValuesPerInfluencePosition;
// The size of the reports is bounded by the command that writes them (programs/report.h).

}  // namespace kelvo::beamfile
