// Both sides of an influence line. A line is continuous in the force's position except at the
// value's own section, where a shear's line jumps by -1; there the two limits come from the
// line's exact cubic pieces on either side of the section, never from a force placed some small
// distance beside it, so they hold whatever the beam's units.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvo/kelvo.hpp"
#include "model/traffic/traffic.h"

namespace kelvo::traffic {

// The global abscissa of the section of a span value, where its line may jump (Geometry's
// abscissa of it); none for a support value, whose line is continuous on the whole beam. The
// location is checked by the caller.
std::optional<double> sectionPosition(const Geometry& geometry, const ValueAt& location);

// The limits of the line of a span value at its own section: [0] as the force comes from the
// left, [1] as it comes from the right, each the end value of the cubic piece between the
// section and the nearest support on that side; at an end of the beam both are the limit from
// inside. The location is checked by the caller; a support value is a logic error.
std::array<double, 2> sectionLimits(const UnitForceResponse& response, const ValueAt& location);

// influenceLines on one side of each position (InfluenceSide): `at` is influenceLines itself;
// `left` and `right` replace the value on a location's own section by that limit. Checked as
// influenceLines checks.
std::vector<std::vector<double>> influenceLines(const UnitForceResponse& response,
                                                std::span<const ValueAt> locations,
                                                std::span<const double> positions,
                                                InfluenceSide side);

// The listing of one location's line (Model::influenceListing): the positions ascending, each
// once, with the section of a span value added; one point per position, and on the section two,
// the left limit first. InputError naming `item` (.span, .support, .x) for a location that does
// not exist, "positions[i]" for a non-finite position.
std::vector<InfluencePoint> influenceListing(const UnitForceResponse& response,
                                             const ValueAt& location,
                                             std::span<const double> positions,
                                             const std::string& item);

}  // namespace kelvo::traffic
