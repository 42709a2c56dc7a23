// Reports of an analysed beam file: a readable text report, JSON and CSV.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"

namespace kelvo::cli {

// The command works on beam files as the beam-file module reads them.
using namespace kelvo::beamfile;  // NOLINT(google-build-using-namespace)

struct Analysis {
    BeamFile file;
    Envelopes envelopes;
    std::vector<SpanExtremes> extremes;    // spans 1..n, over each whole span
    std::vector<double> supportPositions;  // abscissa of supports 0..n along the beam
};

// A report the command refuses to produce: larger than the limit of a report.
class ReportLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the analyses of a checked beam file: the envelopes at its sections and the extremes of
// every span, the factored bounds of its sets of partial factors included. The model refuses
// results that are not finite (InputError naming the span, load or factor).
Analysis analyse(const BeamFile& file);

enum class Quantity { moment, shear, deflection };

// The largest upper bound and the smallest lower bound of a quantity over a whole span, with
// their abscissas from the left support (the model's extremes, wherever they fall between the
// sections).
struct Extremes {
    double maximum = 0.0;
    double maximumAt = 0.0;
    double minimum = 0.0;
    double minimumAt = 0.0;
};
Extremes extremesOf(const SpanExtremes& span, Quantity quantity);
// The same for the factored bounds of set `set` (0-based, in the order of the file).
Extremes extremesOf(const SpanExtremes& span, Quantity quantity, std::size_t set);
const ValueExtremes& valueExtremes(const SpanExtremes& span, Quantity quantity);

// The scale against which the text report and the diagrams tell a value from rounding noise
// (noise.h): the largest magnitude of the quantity anywhere on the beam, over every bound (the
// factored ones included) of every section, both sides of each, every extreme of the spans, and
// the supports' values of the same kind (the support moments for the moment, the reactions for
// the shear, the settlements for the deflection).
double quantityScale(const Analysis& analysis, Quantity quantity);

// Unit labels as the file names them ("" when it names none).
std::string momentUnit(const Units& units);
std::string distributedUnit(const Units& units);

enum class ReportFormat { text, json, csv };

// Reports larger than this are refused before anything is computed: a beam file of a few
// kilobytes (many sets of partial factors, long names) may otherwise ask for gigabytes.
inline constexpr std::size_t kMaxReportBytes = std::size_t{256} << 20;  // 256 MiB

// About how many bytes the report of a beam file takes, from its counts alone (spans, sections,
// sets of partial factors and their names); a little more than the report, never much less.
std::size_t reportSizeEstimate(const BeamFile& file, ReportFormat format);
// Throws ReportLimitError naming the limit when the estimate exceeds kMaxReportBytes.
void checkReportSize(const BeamFile& file, ReportFormat format);

std::string report(const Analysis& analysis, ReportFormat format);
std::string textReport(const Analysis& analysis);
// The beam as read (a beam file of its own, under "beam"), then every result.
std::string jsonReport(const Analysis& analysis);
std::string csvReport(const Analysis& analysis);

// The beam file as the reader understood it, in the beam-file format: reading it back gives the
// same beam.
std::string beamFileJson(const BeamFile& file);

}  // namespace kelvo::cli
