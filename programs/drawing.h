// A drawing made with cairo, as the bytes of an SVG or a PNG file.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>

namespace kelvo::cli {

// `draw` paints on a surface of width x height pixels; throws std::runtime_error when cairo
// fails.
std::string drawingSvg(int width, int height, const std::function<void(cairo_t*)>& draw);
std::string drawingPng(int width, int height, const std::function<void(cairo_t*)>& draw);

// Writes s at (x, y) in the font size given; align 0 puts its start at x, 0.5 its middle, 1 its
// end.
void text(cairo_t* cr, double x, double y, const std::string& s, double size, double align = 0.0);

}  // namespace kelvo::cli
