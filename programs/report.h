// The command's names for the library's reports (reports/report.h): the analysis of a beam file,
// its quantities and extremes, and the text, JSON and CSV reports.
#pragma once

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"
#include "reports/report.h"

namespace kelvo::cli {

// The command works on beam files as the beam-file module reads them.
using namespace kelvo::beamfile;  // NOLINT(google-build-using-namespace)

using reports::analyse;
using reports::Analysis;
using reports::checkReportSize;
using reports::csvReport;
using reports::distributedUnit;
using reports::Extremes;
using reports::extremesOf;
using reports::jsonReport;
using reports::kMaxReportBytes;
using reports::momentUnit;
using reports::Quantity;
using reports::quantityScale;
using reports::report;
using reports::ReportFormat;
using reports::ReportLimitError;
using reports::reportSizeEstimate;
using reports::textReport;
using reports::valueExtremes;

}  // namespace kelvo::cli
