// `kelvo influence`: the influence line of one value of a beam (text, CSV, JSON, SVG or PNG),
// with the placements of the beam's traffic that give its extremes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"

namespace kelvo::cli {

// A value named on the command line that does not parse.
class ValueSyntaxError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// "reaction:2", "support-moment:0" (support 0..n); "moment-left:2@4.5", "moment-right",
// "shear-left", "shear-right", "deflection" (span 1..n at abscissa x); whether the location
// exists is the model's rule.
ValueAt parseValue(const std::string& text);

struct InfluenceLine {
    beamfile::BeamFile file;
    std::string name;  // the value as given
    ValueAt value;
    // The model's listing: global abscissae ascending, the value's own section twice (the left
    // limit, then the right limit).
    std::vector<InfluencePoint> points;
    bool traffic = false;  // the beam has traffic, and `extremes` is its
    TrafficBound extremes;
};

// The listing at positions every `step` (0: the shortest span / 200) from 0 to the beam's
// length and at every support, with both limits at the value's own section.
InfluenceLine influenceLine(const beamfile::BeamFile& file, const std::string& name, double step);

std::string influenceText(const InfluenceLine& line);
std::string influenceCsv(const InfluenceLine& line);
std::string influenceJson(const InfluenceLine& line);
std::string influenceSvg(const InfluenceLine& line);
std::string influencePng(const InfluenceLine& line);

}  // namespace kelvo::cli
