// Listings of the influence line of one value of a beam (text, CSV, JSON), with the placements of
// the beam's traffic that give its extremes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"
#include "reports/report.h"

namespace kelvo::reports {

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

// The parts that the listings and the drawing share: a number as the listings print it (six
// significant digits), the supports' global abscissae (0..n), the value in words ("moment-left at
// x = 4.5 of span 2"), the axles of a placement as global abscissae, and a placement in words.
std::string influenceNumber(double v);
std::vector<double> supportAbscissae(const Beam& beam);
std::string describeValue(const ValueAt& v);
std::vector<double> axlePositions(const TrafficExtreme& x);
std::string placementText(const InfluenceLine& line, const TrafficExtreme& x);

// The parts of [from, to] where an influence line (positions ascending) is positive (negative
// when `positive` is false): where a lane load makes the value's largest (smallest) extreme
// worse. A sign change between two points is placed by linear interpolation, exact to the spacing
// of the points (a drawing's pixel; the listing's step in its JSON). A point where the line is 0
// (within noise of its largest magnitude) between two points of one sign, such as a support, breaks
// no part; a stretch at 0 belongs to none.
std::vector<std::pair<double, double>> loadedParts(const std::vector<InfluencePoint>& line,
                                                   bool positive,
                                                   double from,
                                                   double to);

std::string influenceText(const InfluenceLine& line);
// Records "position,value,side" (RFC 4180, as csvReport).
std::string influenceCsv(const InfluenceLine& line);
std::string influenceJson(const InfluenceLine& line);
// One of the three by format.
std::string influenceReport(const InfluenceLine& line, ReportFormat format);

}  // namespace kelvo::reports
