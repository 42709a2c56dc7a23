// The influence line's drawing (SVG and PNG), with its labels and plot axis for a reader to
// check.
#pragma once

#include "drawing.h"
#include "influence.h"

namespace kelvo::cli {

inline constexpr int kInfluenceWidth = 1200;
inline constexpr int kInfluenceHeight = 640;

// The beam with its supports; above it, with traffic, the placements of the value's extremes
// (the largest nearer the beam); below, the line on an axis of its own unit, drawn with the
// diagrams' signs: positive upward (a sagging moment, an upward reaction, a positive shear),
// a deflection positive downward. Throws std::runtime_error when cairo fails.
Drawing influenceDrawing(const InfluenceLine& line, DrawingFormat format);

}  // namespace kelvo::cli
