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
    std::vector<double> supportPositions;  // abscissa of supports 0..n along the beam
};

// Results that do not fit a double (an infinity or a NaN somewhere in the envelopes), from
// magnitudes of loads and stiffnesses that each pass the rules but together overflow.
class ResultError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the analyses of a checked beam file; throws ResultError when a result is not finite.
Analysis analyse(const BeamFile& file);

enum class Quantity { moment, shear, deflection };

// The largest upper bound and the smallest lower bound of a quantity over the sections of a
// span (just left and just right of each), with their abscissas from the left support.
struct Extremes {
    double maximum = 0.0;
    double maximumAt = 0.0;
    double minimum = 0.0;
    double minimumAt = 0.0;
};
Extremes extremesOf(const SpanEnvelope& span, Quantity quantity);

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
// Throws ResultError naming the limit when the estimate exceeds kMaxReportBytes.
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
