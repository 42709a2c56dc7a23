// The traffic's part of the reports: the load models, its own envelopes with the placements
// that give them, and each span's absolute extremes under the traffic alone (its values are
// already in the bounds and the extremes of the other tables).
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "reports/report.h"

namespace kelvo::reports {

// The name of load model `model` (0..) of the traffic as every report gives it: its name in the
// beam file, or "model i" for a model without one.
std::string loadModelName(const Traffic& traffic, int model);
// The load model of a placement in the JSON reports: {"model": its name, "modelIndex": its index
// among the traffic's models (0..)}, both null where no traffic makes the value worse.
nlohmann::ordered_json modelJson(const Traffic& traffic, const TrafficExtreme& x);
// A placement in the JSON reports: its value and the value beside it, its load model, and for a
// vehicle the first axle's position, the direction it heads and the spacings.
nlohmann::ordered_json placementJson(const Traffic& traffic, const TrafficExtreme& x);

// Nothing for a beam without traffic. The tables print values that are noise against the
// largest of their quantity (on the span, or over the supports) as 0, and an extreme that prints
// as 0 has no placement.
void appendTrafficText(std::string& out, const AnalysisView& analysis);
// `,\n  "traffic": {...}` before the report's closing brace, every number as computed.
void appendTrafficJson(std::string& out, const AnalysisView& analysis);
// Rows "traffic_support" and "traffic_section": lower and upper are the traffic's minimum and
// maximum, and each set's factored bounds are those times its traffic factor (for a
// combination, as it factors the traffic's action acting alone), the sets' attribution columns
// (attributionColumns) empty. Rows
// "traffic_extreme": a span's minimum (in the lower columns) or maximum (in the upper ones) under
// the traffic alone at its abscissa, with its placement in the columns of trafficCsvColumns (the
// load model by its name, empty where none).
void appendTrafficCsv(std::string& out, const AnalysisView& analysis);
// The placement columns that end the CSV header of a beam with traffic ("" without), and the
// empty fields that rows without a placement give them.
std::string trafficCsvColumns(const AnalysisView& analysis);
std::string trafficCsvEmptyFields(const AnalysisView& analysis);

// The bytes that the traffic's part adds to a report, at most (0 without traffic).
std::size_t trafficReportSizeEstimate(const BeamFile& file, ReportFormat format);

}  // namespace kelvo::reports
