// The traffic's part of the reports: the load models, and its own envelopes with the placements
// that give them (its extremes are already in the bounds of the other tables).
#pragma once

#include <string>

#include "report.h"

namespace kelvo::cli {

// Nothing for a beam without traffic.
void appendTrafficText(std::string& out, const Analysis& analysis);
// `,\n  "traffic": {...}` before the report's closing brace.
void appendTrafficJson(std::string& out, const Analysis& analysis);
// Rows "traffic_support" and "traffic_section": lower and upper are the traffic's minimum and
// maximum, and each set's factored bounds are those times its traffic factor.
void appendTrafficCsv(std::string& out, const Analysis& analysis);

}  // namespace kelvo::cli
