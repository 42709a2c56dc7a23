// The traffic's part of the reports: the load models, its own envelopes with the placements
// that give them, and each span's absolute extremes under the traffic alone (its values are
// already in the bounds and the extremes of the other tables).
#pragma once

#include <cstddef>
#include <string>

#include "report.h"

namespace kelvo::cli {

// Nothing for a beam without traffic. The tables print values that are noise against the
// largest of their quantity (on the span, or over the supports) as 0, and an extreme that prints
// as 0 has no placement.
void appendTrafficText(std::string& out, const Analysis& analysis);
// `,\n  "traffic": {...}` before the report's closing brace, every number as computed.
void appendTrafficJson(std::string& out, const Analysis& analysis);
// Rows "traffic_support" and "traffic_section": lower and upper are the traffic's minimum and
// maximum, and each set's factored bounds are those times its traffic factor. Rows
// "traffic_extreme": a span's minimum (in the lower columns) or maximum (in the upper ones) under
// the traffic alone at its abscissa, with its placement in the columns of trafficCsvColumns.
void appendTrafficCsv(std::string& out, const Analysis& analysis);
// The placement columns that end the CSV header of a beam with traffic ("" without), and the
// empty fields that rows without a placement give them.
std::string trafficCsvColumns(const Analysis& analysis);
std::string trafficCsvEmptyFields(const Analysis& analysis);

// The bytes that the traffic's part adds to a report, at most (0 without traffic).
std::size_t trafficReportSizeEstimate(const BeamFile& file, ReportFormat format);

}  // namespace kelvo::cli
