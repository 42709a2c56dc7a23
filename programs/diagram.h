// Diagrams of an analysed beam: the beam with its supports and loads above the moment, shear and
// deflection envelopes along the whole beam, drawn with cairo as SVG or PNG.
#pragma once

#include <string>

#include "report.h"

namespace kelvo::cli {

inline constexpr int kDiagramWidth = 1200;
inline constexpr int kDiagramHeight = 1040;

// The bytes of the drawing; throws std::runtime_error when cairo fails.
std::string diagramSvg(const Analysis& analysis);
std::string diagramPng(const Analysis& analysis);

}  // namespace kelvo::cli
