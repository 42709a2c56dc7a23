// Diagrams of an analysed beam: the beam with its supports and loads above the moment, shear and
// deflection envelopes along the whole beam, drawn with cairo as SVG or PNG.
#pragma once

#include <string>

#include "report.h"

namespace kelvo::cli {

// The drawing is kDiagramWidth wide, or wider for a long beam: every span gets at least
// kMinSpanPixels of it on average, so that forty spans stay legible.
inline constexpr int kDiagramWidth = 1200;
inline constexpr int kDiagramHeight = 1040;
inline constexpr int kMinSpanPixels = 60;

int diagramWidth(const Analysis& analysis);

// The bytes of the drawing; throws std::runtime_error when cairo fails.
std::string diagramSvg(const Analysis& analysis);
std::string diagramPng(const Analysis& analysis);

}  // namespace kelvo::cli
