// Reports of an analysed beam file: a readable text report, JSON and CSV. One writer for every
// front end: the kelvo command, the C interface (kelvo_report), Python and the browser page.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"

namespace kelvo::reports {

// The reports are of beam files as the beam-file module reads them.
using namespace kelvo::beamfile;  // NOLINT(google-build-using-namespace)

struct Analysis {
    BeamFile file;
    Envelopes envelopes;
    std::vector<SpanExtremes> extremes;    // spans 1..n, over each whole span
    std::vector<double> supportPositions;  // abscissa of supports 0..n along the beam
};

// What the reports read of an analysis, held by reference: an Analysis, or the results that the
// model's C interface keeps in its handle, read without a copy. What it refers to must outlive it
// (a report taking an Analysis makes its view for the call).
struct AnalysisView {
    // cppcheck-suppress noExplicitConstructor
    AnalysisView(const Analysis& analysis)  // NOLINT(google-explicit-constructor)
        : file(analysis.file),
          envelopes(analysis.envelopes),
          extremes(analysis.extremes),
          supportPositions(analysis.supportPositions) {}
    AnalysisView(const BeamFile& beamFile,
                 const Envelopes& beamEnvelopes,
                 const std::vector<SpanExtremes>& spanExtremes,
                 const std::vector<double>& positions)
        : file(beamFile),
          envelopes(beamEnvelopes),
          extremes(spanExtremes),
          supportPositions(positions) {}

    const BeamFile& file;
    const Envelopes& envelopes;
    const std::vector<SpanExtremes>& extremes;    // spans 1..n
    const std::vector<double>& supportPositions;  // supports 0..n along the beam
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
// For a combination's factored bounds, the leading action (index into modelActions) and, for an
// envelope of combinations, the governing combination (index into its member list) at each
// extreme; -1 where there is none and for every other bound.
struct Extremes {
    double maximum = 0.0;
    double maximumAt = 0.0;
    double minimum = 0.0;
    double minimumAt = 0.0;
    int maximumLeading = -1;
    int minimumLeading = -1;
    int maximumGoverning = -1;
    int minimumGoverning = -1;
};
Extremes extremesOf(const SpanExtremes& span, Quantity quantity);
// The same for the factored bounds of set `set` (0-based, in the order of the file).
Extremes extremesOf(const SpanExtremes& span, Quantity quantity, std::size_t set);
const ValueExtremes& valueExtremes(const SpanExtremes& span, Quantity quantity);

// What a set of BeamFile::factors is, by its place in them: one of the file's sets of partial
// factors, one of its combinations or one of its envelopes of combinations.
enum class SetKind { partialFactors, combination, envelope };

// The names that the reports give beside a set's factored values: its kind, whether it has a
// leading action to name (a combination with a leading rule, or an envelope with one among its
// members), whether it has any name to give (those, and every envelope, which names its
// governing combination), the name of a leading action (FactoredBound::leadingLower,
// Extreme::leading) and of a governing combination of an envelope (FactoredBound::governingLower,
// Extreme::governing); "" for an index of -1.
class SetNames {
public:
    explicit SetNames(const BeamFile& file);

    [[nodiscard]] SetKind kind(std::size_t set) const;
    [[nodiscard]] bool hasLeading(std::size_t set) const;
    [[nodiscard]] bool attributed(std::size_t set) const {
        return hasLeading(set) || kind(set) == SetKind::envelope;
    }
    [[nodiscard]] const std::string& action(int leading) const;
    [[nodiscard]] const std::string& combination(std::size_t set, int governing) const;

private:
    const BeamFile& file_;
    std::vector<std::string> actions_;
};

// The CSV report's columns that name, after every set's factored values, the leading action of
// each set that has one (SetNames::hasLeading: "<set> leading lower", "<set> leading upper") and
// every envelope's governing combination ("<set> governing lower", "<set> governing upper"):
// their titles, unquoted, and for each the set and whether it is a governing column.
struct AttributionColumn {
    std::string title;
    std::size_t set = 0;
    bool governing = false;
    bool upper = false;
};
std::vector<AttributionColumn> attributionColumns(const BeamFile& file);

// The scale against which the text report and the diagrams tell a value from rounding noise
// (noise.h): the largest magnitude of the quantity anywhere on the beam, over every bound (the
// factored ones included) of every section, both sides of each, every extreme of the spans, and
// the supports' values of the same kind (the support moments for the moment, the reactions for
// the shear, the settlements for the deflection).
double quantityScale(const AnalysisView& analysis, Quantity quantity);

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

std::string report(const AnalysisView& analysis, ReportFormat format);
std::string textReport(const AnalysisView& analysis);
// The beam as read (the beam-file writer's text, under "beam"), then every result.
std::string jsonReport(const AnalysisView& analysis);
// RFC 4180: records ended by LF, every field that holds a comma, a quote, CR or LF quoted as a
// whole with its quotes doubled (csv_field.h).
std::string csvReport(const AnalysisView& analysis);

}  // namespace kelvo::reports
