// `kelvo influence`: the influence line of one value of a beam (text, CSV, JSON, SVG or PNG),
// with the placements of the beam's traffic that give its extremes. The listings are the
// library's (reports/influence_report.h); the drawings are the command's.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"
#include "reports/influence_report.h"

namespace kelvo::cli {

using reports::axlePositions;
using reports::describeValue;
using reports::influenceCsv;
using reports::influenceJson;
using reports::InfluenceLine;
using reports::influenceNumber;
using reports::influenceText;
using reports::placementText;
using reports::supportAbscissae;

// A value named on the command line that does not parse.
class ValueSyntaxError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// "reaction:2", "support-moment:0" (support 0..n); "moment-left:2@4.5", "moment-right",
// "shear-left", "shear-right", "deflection" (span 1..n at abscissa x); whether the location
// exists is the model's rule.
ValueAt parseValue(const std::string& text);

// The listing at positions every `step` (0: the shortest span / 200) from 0 to the beam's
// length and at every support, with both limits at the value's own section. A step that is not
// finite and positive is refused as checkStep refuses it; one that gives more positions than
// beamfile::kMaxInfluencePositions (the default step included) with InputError "--step", before
// any position is made.
InfluenceLine influenceLine(const beamfile::BeamFile& file, const std::string& name, double step);

// The rule of a step given on the command line: finite and positive, ValueSyntaxError otherwise
// (a usage error, as a value that does not parse).
void checkStep(double step);

std::string influenceSvg(const InfluenceLine& line);
std::string influencePng(const InfluenceLine& line);

}  // namespace kelvo::cli
