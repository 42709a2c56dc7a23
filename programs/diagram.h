// Diagrams of an analysed beam: the beam with its supports and loads above the moment, shear and
// deflection envelopes along the whole beam, drawn with cairo as SVG or PNG; on request, above
// the beam, where the traffic stands for one of its extremes.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "drawing.h"
#include "report.h"
#include "reports/influence_report.h"
#include "reports/readable_number.h"

namespace kelvo::cli {

// Every number of the drawings is written in the units shown as the library's reports write
// numbers for people (reports/readable_number.h): 11 055, never 1.105e+04.
using reports::readableNumber;

// The drawing is kDiagramWidth wide, or wider for a long beam: every span gets at least
// kMinSpanPixels of it on average, so that forty spans stay legible. A traffic placement adds
// kPlacementBand pixels above the beam.
inline constexpr int kDiagramWidth = 1200;
inline constexpr int kDiagramHeight = 1040;
inline constexpr int kMinSpanPixels = 60;
inline constexpr int kPlacementBand = 120;

int diagramWidth(const Analysis& analysis);

// Extremes smaller than this fraction of the largest value of their quantity on the beam (the
// scale of their panel) get no label.
inline constexpr double kSmallestLabel = 1e-6;

// An extreme labelled on a panel: the largest value of the upper bound (upper) or the smallest
// of the lower bound over one span, as the model gives them (traffic included), or those of the
// factored bounds of set `set` of the file's sets of factors, at its abscissa along the beam,
// with the text of its label. For a set that names a leading action or a governing combination
// (reports::SetNames::attributed), the attribution names the leading action there, and for an
// envelope the governing combination after it ("imposed, 6.10b"; "1.4D" alone where no action
// leads); the drawing puts it in parentheses after the value where there is room.
// A value that is noise (quantityScale), or below kSmallestLabel of that scale, has none. The
// largest first: where labels crowd, the drawing leaves out the smaller.
struct ExtremeLabel {
    int span = 0;
    bool upper = true;
    double value = 0.0;
    double position = 0.0;
    std::string text;
    std::string attribution;
};
std::vector<ExtremeLabel> extremeLabels(const Analysis& analysis,
                                        Quantity quantity,
                                        std::optional<std::size_t> set = std::nullopt);

// A set of factors named on the command line (--factors) that the beam file does not have.
class FactorSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The index in BeamFile::factors of the set of partial factors, combination or envelope of
// combinations called `name`; FactorSetError naming the option and listing the file's sets
// otherwise.
std::size_t factorSetIndex(const BeamFile& file, const std::string& name);

// A traffic extreme whose placement the diagrams draw, as an engineer asks for it:
// "max-moment:2" is the largest moment under the traffic anywhere on span 2 (its absolute
// extreme, the one the reports give with its placement), "min-moment:2" the smallest (hogging);
// likewise max-shear, min-shear, max-deflection, min-deflection of a span (1..n), and
// max-reaction, min-reaction, max-support-moment, min-support-moment of a support (0..n).
struct PlacementChoice {
    enum class Value { moment, shear, deflection, reaction, supportMoment };
    Value value = Value::moment;
    bool largest = true;
    int index = 1;  // the span (1..n) or the support (0..n)
};

// A placement named on the command line that does not parse (a usage error).
class PlacementSyntaxError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
// A placement that the beam cannot give: it has no traffic, or no such span or support.
class PlacementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

PlacementChoice parsePlacement(const std::string& text);
// Throws PlacementError, naming the option and the value, when the beam cannot give it.
void checkPlacement(const BeamFile& file, const PlacementChoice& choice);

// A traffic extreme in words, for a caption: its value in valueUnit, the load model that gives
// it, the first axle's position and heading and the spacings; "0: no traffic makes it worse"
// where none does.
std::string placementCaption(const beamfile::BeamFile& file,
                             const TrafficExtreme& x,
                             const std::string& valueUnit);

// The lane load's loaded parts of a line, as the influence report gives them.
using reports::loadedParts;

// placement: the traffic extreme whose placement is drawn above the beam. factors: the set of
// BeamFile::factors (factorSetIndex) whose factored bounds the panels draw and label instead of
// the unfactored bounds (the permanent line stays unfactored).
struct DiagramOptions {
    std::optional<PlacementChoice> placement;
    std::optional<std::size_t> factors;
};

// The drawing, with its labels and plot axes for a reader to check; throws std::runtime_error
// when cairo fails, PlacementError for a placement the beam cannot give.
Drawing diagram(const Analysis& analysis, DrawingFormat format, const DiagramOptions& options = {});
std::string diagramSvg(const Analysis& analysis, const DiagramOptions& options = {});
std::string diagramPng(const Analysis& analysis, const DiagramOptions& options = {});

}  // namespace kelvo::cli
