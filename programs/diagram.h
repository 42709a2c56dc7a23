// Diagrams of an analysed beam: the beam with its supports and loads above the moment, shear and
// deflection envelopes along the whole beam, drawn with cairo as SVG or PNG.
#pragma once

#include <string>
#include <vector>

#include "report.h"

namespace kelvo::cli {

// The drawing is kDiagramWidth wide, or wider for a long beam: every span gets at least
// kMinSpanPixels of it on average, so that forty spans stay legible.
inline constexpr int kDiagramWidth = 1200;
inline constexpr int kDiagramHeight = 1040;
inline constexpr int kMinSpanPixels = 60;

int diagramWidth(const Analysis& analysis);

// Extremes smaller than this fraction of the largest value of their quantity on the beam (the
// scale of their panel) get no label.
inline constexpr double kSmallestLabel = 1e-6;

// An extreme labelled on a panel: the largest value of the upper bound (upper) or the smallest
// of the lower bound over one span, as the model gives them (traffic included), at its abscissa
// along the beam, with the text of its label. A value that is noise (quantityScale), or below
// kSmallestLabel of that scale, has none. The largest first: where labels crowd, the drawing
// leaves out the smaller.
struct ExtremeLabel {
    int span = 0;
    bool upper = true;
    double value = 0.0;
    double position = 0.0;
    std::string text;
};
std::vector<ExtremeLabel> extremeLabels(const Analysis& analysis, Quantity quantity);

// The bytes of the drawing; throws std::runtime_error when cairo fails.
std::string diagramSvg(const Analysis& analysis);
std::string diagramPng(const Analysis& analysis);

}  // namespace kelvo::cli
