/*
 * Runs a painter callback on an SVG or image surface and returns the bytes with the labels, marks
 * and plot axes the painter left behind. The surface's output goes into the Drawing's own byte
 * string, while a LabelSpace that lives for one rendering collects boxes. A label is measured,
 * tested against the boxes taken so far and drawn at the first anchor that passes, so the order of
 * painting decides which labels survive. Cairo failures come out as exceptions, with context and
 * surface released on the way.
 */
#include "drawing.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "reports/noise.h"
#include "reports/readable_number.h"

namespace kelvo::cli {
namespace {

// Cairo hands over its output in chunks, so each call adds to the string behind closure.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("drawing failed: ") + cairo_status_to_string(status));
    }
}

void render(cairo_surface_t* surface, const Painter& draw, Drawing& out) {
    check(cairo_surface_status(surface));
    cairo_t* cr = cairo_create(surface);
    LabelSpace labels;
    try {
        draw(cr, labels, out.plots);
    } catch (...) {
        cairo_destroy(cr);
        throw;
    }
    // A cairo context keeps its first error and ignores later drawing, so one check after the
    // painter covers its calls. The status must be read before the context is destroyed.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    check(status);
    out.labels = labels.placed();
    out.marks = labels.marks();
}

}  // namespace

Box LabelSpace::boxOf(cairo_t* cr, const std::string& s, double size, Anchor a) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // Alignment shifts the origin by a share of the advance: a.x 94, align 1 and an advance of 30
    // give 64. The ink may start left of the origin or reach past the advance, and the box covers
    // both.
    const double x = a.x - a.align * extents.x_advance;
    return {x + std::min(0.0, extents.x_bearing), a.y - font.ascent,
            x + std::max(extents.x_advance, extents.x_bearing + extents.width), a.y + font.descent};
}

bool LabelSpace::isFree(const Box& box) const {
    return std::none_of(taken_.begin(), taken_.end(),
                        [&](const Box& t) { return t.overlaps(box); });
}

bool LabelSpace::place(cairo_t* cr,
                       const std::string& s,
                       double size,
                       std::initializer_list<Anchor> anchors,
                       const Box& area) {
    return place(cr, s, size, std::vector<Anchor>(anchors), area);
}

bool LabelSpace::place(cairo_t* cr,
                       const std::string& s,
                       double size,
                       const std::vector<Anchor>& anchors,
                       const Box& area) {
    for (const Anchor& a : anchors) {
        const Box box = boxOf(cr, s, size, a);
        if (!box.inside(area) || !isFree(box)) {
            continue;
        }
        taken_.push_back(box);
        placed_.push_back({s, box});
        // Takes the same size and alignment as boxOf, so the ink falls in the box just recorded.
        text(cr, a.x, a.y, s, size, a.align);
        return true;
    }
    return false;
}

std::string fitted(cairo_t* cr, const std::string& s, double size, double room) {
    auto width = [&](const std::string& t) {
        const Box box = LabelSpace::boxOf(cr, t, size, {0.0, 0.0, 0.0});
        return box.x1 - box.x0;
    };
    if (width(s) <= room) {
        return s;
    }
    std::string cut = s;
    while (!cut.empty() && width(cut + "…") > room) {
        // Drop one code point: continuation bytes go with the byte that leads them.
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) {
            cut.pop_back();
        }
        if (!cut.empty()) {
            cut.pop_back();
        }
    }
    return cut + "…";
}

AxisTicks axisTicks(double vmin, double vmax) {
    const double raw = (vmax - vmin) / 5.0;
    if (!std::isfinite(raw) || !(raw > 0.0)) {
        return {};
    }
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    AxisTicks ticks{10.0 * power, {}};
    for (const double m : {5.0, 2.0, 1.0}) {
        // The candidates shrink, so the last one that still reaches raw wins. From -3 to 12, raw
        // is 3 and power 1: 5 passes, 2 and 1 do not, and the ticks are 0, 5 and 10. When none
        // passes, 10 * power stays.
        if (m * power >= raw) {
            ticks.step = m * power;
        }
    }
    // A handful of whole multiples: at most five steps and the ends of the range.
    const double first = std::ceil(vmin / ticks.step);
    // Capped at 10 before the cast, so a large quotient cannot overflow the int.
    const auto count = static_cast<int>(std::min(10.0, std::floor(vmax / ticks.step) - first));
    for (int k = 0; k <= count; ++k) {
        ticks.values.push_back((first + k) * ticks.step);
    }
    return ticks;
}

void text(cairo_t* cr, double x, double y, const std::string& s, double size, double align) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    cairo_move_to(cr, x - align * extents.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

Drawing drawing(DrawingFormat format, int width, int height, const Painter& draw) {
    Drawing out;
    out.width = width;
    out.height = height;
    cairo_surface_t* surface =
        format == DrawingFormat::svg
            ? cairo_svg_surface_create_for_stream(append, &out.bytes, width, height)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    try {
        render(surface, draw, out);
        if (format == DrawingFormat::png) {
            // A PNG is encoded from the painted pixels, so this has to follow render.
            check(cairo_surface_write_to_png_stream(surface, append, &out.bytes));
        }
    } catch (...) {
        // Destroying an unfinished SVG surface can still write through append, so out must be
        // alive here.
        cairo_surface_destroy(surface);
        throw;
    }
    // Finishing flushes the rest of an SVG into out.bytes. An error from that shows in the status,
    // which must be read before the surface goes.
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    check(status);
    return out;
}

void drawValueAxis(cairo_t* cr,
                   LabelSpace& labels,
                   const Box& plot,
                   double vmin,
                   double vmax,
                   const std::function<double(double)>& py,
                   bool marks) {
    cairo_set_line_width(cr, 1.0);
    colour(cr, kGrid);
    cairo_rectangle(cr, plot.x0, plot.y0, plot.x1 - plot.x0, plot.y1 - plot.y0);
    cairo_stroke(cr);
    const AxisTicks ticks = axisTicks(vmin, vmax);
    cairo_set_line_width(cr, 0.6);
    for (const double v : ticks.values) {
        colour(cr, kGrid);
        cairo_move_to(cr, plot.x0, py(v));
        cairo_line_to(cr, plot.x1, py(v));
        cairo_stroke(cr);
        colour(cr, kInk);
        if (marks) {
            cairo_move_to(cr, plot.x0 - 4, py(v));
            cairo_line_to(cr, plot.x0, py(v));
            cairo_stroke(cr);
        }
        // The label ends 6 pixels left of the plot, its baseline 4 below the tick's row. One that
        // collides with a taken box is left out, while its grid line stays.
        labels.place(cr, reports::readableNumber(reports::shownValue(v, ticks.step)), 10,
                     {{plot.x0 - 6, py(v) + 4, 1.0}}, {0.0, plot.y0 - 8, plot.x0, plot.y1 + 8});
    }
}

}  // namespace kelvo::cli
