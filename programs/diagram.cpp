#include "diagram.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace kelvo::cli {
namespace {

constexpr double kLeft = 110.0;
constexpr double kRight = kDiagramWidth - 50.0;
constexpr double kBeamY = 190.0;

struct Colour {
    double r, g, b;
};
constexpr Colour kInk{0.1, 0.1, 0.12};
constexpr Colour kGrid{0.82, 0.82, 0.85};
constexpr Colour kUpper{0.80, 0.20, 0.15};
constexpr Colour kLower{0.15, 0.35, 0.80};
constexpr Colour kPermanentLoad{0.50, 0.52, 0.58};
constexpr Colour kVariableLoad{0.95, 0.55, 0.15};

void colour(cairo_t* cr, Colour c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void text(cairo_t* cr, double x, double y, const std::string& s, double size, double align = 0.0) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    cairo_move_to(cr, x - align * extents.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

// A unit after a value: " kN", or nothing when the file names no unit.
std::string spaced(const std::string& unit) {
    std::string s;
    if (!unit.empty()) {
        s.reserve(unit.size() + 1);
        s.push_back(' ');
        s.append(unit);
    }
    return s;
}

std::string label(double v) {
    return fmt::format("{:.4g}", v + 0.0);
}

class Frame {
public:
    explicit Frame(const Analysis& analysis)
        : analysis_(analysis), total_(analysis.supportPositions.back()) {}

    [[nodiscard]] double px(double x) const {
        return kLeft + (kRight - kLeft) * x / total_;
    }
    [[nodiscard]] double spanStart(int span) const {
        return analysis_.supportPositions[static_cast<std::size_t>(span - 1)];
    }

private:
    const Analysis& analysis_;
    double total_;
};

void arrowHead(cairo_t* cr, double x, double y, double angle) {
    const double size = 7.0;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - size * std::cos(angle - 0.4), y - size * std::sin(angle - 0.4));
    cairo_line_to(cr, x - size * std::cos(angle + 0.4), y - size * std::sin(angle + 0.4));
    cairo_close_path(cr);
    cairo_fill(cr);
}

void arrow(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    arrowHead(cr, x1, y1, std::atan2(y1 - y0, x1 - x0));
}

void drawSupports(cairo_t* cr, const Analysis& analysis, const Frame& frame) {
    const Beam& beam = analysis.file.beam;
    cairo_set_line_width(cr, 1.5);
    for (std::size_t i = 0; i < analysis.supportPositions.size(); ++i) {
        const double x = frame.px(analysis.supportPositions[i]);
        const double flex = beam.supports.empty() ? 0.0 : beam.supports[i];
        colour(cr, kInk);
        if (flex > 0.0) {
            // A spring: an elastic support.
            cairo_move_to(cr, x, kBeamY + 2);
            for (int k = 0; k < 6; ++k) {
                cairo_line_to(cr, x + (k % 2 == 0 ? 6 : -6), kBeamY + 5 + 3 * k);
            }
            cairo_line_to(cr, x, kBeamY + 24);
            cairo_stroke(cr);
        } else {
            cairo_move_to(cr, x, kBeamY + 2);
            cairo_line_to(cr, x - 9, kBeamY + 20);
            cairo_line_to(cr, x + 9, kBeamY + 20);
            cairo_close_path(cr);
            cairo_stroke(cr);
        }
        cairo_move_to(cr, x - 12, kBeamY + 25);
        cairo_line_to(cr, x + 12, kBeamY + 25);
        cairo_stroke(cr);
        text(cr, x, kBeamY + 40, std::to_string(i), 11, 0.5);
    }
    // End restraints: a wall for a fixed end, a rotational spring for a flexible one.
    const double ends[2] = {beam.ends.left, beam.ends.right};
    for (int side = 0; side < 2; ++side) {
        const double x = side == 0 ? frame.px(0.0) : frame.px(analysis.supportPositions.back());
        const double dir = side == 0 ? -1.0 : 1.0;
        const double e = ends[side];
        colour(cr, kInk);
        if (e == kFixedEnd) {
            cairo_move_to(cr, x + dir * 3, kBeamY - 22);
            cairo_line_to(cr, x + dir * 3, kBeamY + 22);
            cairo_stroke(cr);
            for (int k = 0; k < 6; ++k) {
                const double y = kBeamY - 20 + 8 * k;
                cairo_move_to(cr, x + dir * 3, y);
                cairo_line_to(cr, x + dir * 11, y + 6);
                cairo_stroke(cr);
            }
        } else if (e < kPinnedEnd) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + dir * 10, kBeamY - 10, 8, 0, 1.6 * std::numbers::pi);
            cairo_stroke(cr);
        }
    }
}

// Distributed loads stack upward span by span; forces and couples sit on the beam.
void drawLoads(cairo_t* cr, const Analysis& analysis, const Frame& frame) {
    const Beam& beam = analysis.file.beam;
    const Units& u = analysis.file.units;
    const std::string force = spaced(u.force);
    const std::string distributed = spaced(distributedUnit(u));
    const std::string moment = spaced(momentUnit(u));
    double largest = 0.0;
    for (const Load& load : beam.loads) {
        if (load.kind == LoadKind::uniform || load.kind == LoadKind::linear) {
            largest = std::max({largest, std::fabs(load.value), std::fabs(load.endValue)});
        }
    }
    std::vector<double> stack(beam.spans.size() + 1, 0.0);
    cairo_set_line_width(cr, 1.2);
    for (const Load& load : beam.loads) {
        const Colour c = load.category == Category::permanent ? kPermanentLoad : kVariableLoad;
        auto height = [&](double q) {
            return largest > 0.0 ? 4.0 + 22.0 * std::fabs(q) / largest : 4.0;
        };
        if (load.kind == LoadKind::uniform || load.kind == LoadKind::linear) {
            const int first = load.span == kEverySpan ? 1 : load.span;
            const int last =
                load.span == kEverySpan ? static_cast<int>(beam.spans.size()) : load.span;
            double base = 0.0;
            for (int s = first; s <= last; ++s) {
                base = std::max(base, stack[static_cast<std::size_t>(s)]);
            }
            const double y0 = kBeamY - 4 - base;
            const double a = load.kind == LoadKind::linear ? load.position : 0.0;
            const double hStart = height(load.value);
            const double hEnd = height(load.kind == LoadKind::linear ? load.endValue : load.value);
            double top = 0.0;
            for (int s = first; s <= last; ++s) {
                const double start = frame.spanStart(s);
                const double length = load.kind == LoadKind::linear
                                          ? load.length
                                          : beam.spans[static_cast<std::size_t>(s - 1)].length;
                const double x0 = frame.px(start + a);
                const double x1 = frame.px(start + a + length);
                cairo_move_to(cr, x0, y0);
                cairo_line_to(cr, x0, y0 - hStart);
                cairo_line_to(cr, x1, y0 - hEnd);
                cairo_line_to(cr, x1, y0);
                cairo_close_path(cr);
                colour(cr, c, 0.45);
                cairo_fill_preserve(cr);
                colour(cr, c);
                cairo_stroke(cr);
                top = std::max(hStart, hEnd);
                const std::string value =
                    load.kind == LoadKind::linear
                        ? label(load.value) + " to " + label(load.endValue) + distributed
                        : label(load.value) + distributed;
                colour(cr, kInk);
                text(cr, (x0 + x1) / 2, y0 - top - 3, value, 10, 0.5);
            }
            for (int s = first; s <= last; ++s) {
                stack[static_cast<std::size_t>(s)] = base + top + 14;
            }
        }
    }
    for (const Load& load : beam.loads) {
        const Colour c = load.category == Category::permanent ? kPermanentLoad : kVariableLoad;
        cairo_set_line_width(cr, 2.0);
        if (load.kind == LoadKind::point) {
            const double x = frame.px(frame.spanStart(load.span) + load.position);
            // Above the distributed loads of its span.
            const double rise = std::max(55.0, stack[static_cast<std::size_t>(load.span)] + 16.0);
            colour(cr, c);
            if (load.value >= 0.0) {
                arrow(cr, x, kBeamY - rise, x, kBeamY - 3);
            } else {
                arrow(cr, x, kBeamY - 3, x, kBeamY - rise);
            }
            colour(cr, kInk);
            text(cr, x + 4, kBeamY - rise - 3, label(load.value) + force, 10);
        } else if (load.kind == LoadKind::couple) {
            const double x = frame.px(frame.spanStart(load.span) + load.position);
            colour(cr, c);
            cairo_new_sub_path(cr);
            // Clockwise on the page for a positive (clockwise) couple.
            const double r = 13.0;
            const double from = load.value >= 0.0 ? -2.6 : -0.5;
            const double to = load.value >= 0.0 ? -0.5 : -2.6;
            if (load.value >= 0.0) {
                cairo_arc(cr, x, kBeamY, r, from, to);
            } else {
                cairo_arc_negative(cr, x, kBeamY, r, from, to);
            }
            cairo_stroke(cr);
            const double tangent =
                to + (load.value >= 0.0 ? std::numbers::pi / 2 : -std::numbers::pi / 2);
            arrowHead(cr, x + r * std::cos(to), kBeamY + r * std::sin(to), tangent);
            colour(cr, kInk);
            text(cr, x + 4, kBeamY - 18, label(load.value) + moment, 10);
        } else if (load.kind == LoadKind::settlement) {
            const double x =
                frame.px(analysis.supportPositions[static_cast<std::size_t>(load.span)]);
            colour(cr, c);
            arrow(cr, x + 18, kBeamY + 6, x + 18, kBeamY + 28);
            colour(cr, kInk);
            text(cr, x + 22, kBeamY + 24, label(load.value) + spaced(u.length), 10);
        }
    }
}

double niceStep(double range) {
    const double raw = range / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10.0 * power;
}

struct Series {
    std::vector<double> x;
    std::vector<double> lower;
    std::vector<double> upper;
    std::vector<double> permanent;
};

Series seriesOf(const Analysis& analysis, const Frame& frame, Quantity quantity) {
    Series s;
    auto push = [&](double x, const Bound& b) {
        s.x.push_back(x);
        s.lower.push_back(b.lower);
        s.upper.push_back(b.upper);
        s.permanent.push_back(b.permanent);
    };
    for (const SpanEnvelope& span : analysis.envelopes.spans) {
        const double start = frame.spanStart(span.span);
        for (const SectionEnvelope& section : span.sections) {
            const double x = start + section.x;
            switch (quantity) {
                case Quantity::moment:
                    push(x, section.momentLeft);
                    push(x, section.momentRight);
                    break;
                case Quantity::shear:
                    push(x, section.shearLeft);
                    push(x, section.shearRight);
                    break;
                case Quantity::deflection:
                    push(x, section.deflection);
                    break;
            }
        }
    }
    return s;
}

void drawPanel(cairo_t* cr,
               const Analysis& analysis,
               const Frame& frame,
               Quantity quantity,
               double top,
               double bottom,
               const std::string& title) {
    const Series s = seriesOf(analysis, frame, quantity);
    double vmin = 0.0;
    double vmax = 0.0;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        vmin = std::min(vmin, s.lower[i]);
        vmax = std::max(vmax, s.upper[i]);
    }
    if (!(vmax - vmin > 0.0) || !std::isfinite(vmax - vmin)) {
        vmin = -1.0;
        vmax = 1.0;
    }
    const double pad = 0.12 * (vmax - vmin);
    vmin -= pad;
    vmax += pad;
    // Deflections are drawn downward, as the beam bends.
    const bool down = quantity == Quantity::deflection;
    auto py = [&](double v) {
        const double t = (v - vmin) / (vmax - vmin);
        return down ? top + t * (bottom - top) : bottom - t * (bottom - top);
    };
    cairo_set_line_width(cr, 1.0);
    colour(cr, kGrid);
    cairo_rectangle(cr, kLeft, top, kRight - kLeft, bottom - top);
    cairo_stroke(cr);
    const double step = niceStep(vmax - vmin);
    cairo_set_line_width(cr, 0.6);
    for (double v = std::ceil(vmin / step) * step; v <= vmax; v += step) {
        colour(cr, kGrid);
        cairo_move_to(cr, kLeft, py(v));
        cairo_line_to(cr, kRight, py(v));
        cairo_stroke(cr);
        colour(cr, kInk);
        text(cr, kLeft - 6, py(v) + 4, label(std::fabs(v) < step * 1e-9 ? 0.0 : v), 10, 1.0);
    }
    const double dashes[] = {3.0, 3.0};
    cairo_set_dash(cr, dashes, 2, 0.0);
    colour(cr, kGrid);
    for (const double x : analysis.supportPositions) {
        cairo_move_to(cr, frame.px(x), top);
        cairo_line_to(cr, frame.px(x), bottom);
        cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0.0);
    // The band between the bounds, then the bounds and the permanent line.
    cairo_move_to(cr, frame.px(s.x.front()), py(s.upper.front()));
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        cairo_line_to(cr, frame.px(s.x[i]), py(s.upper[i]));
    }
    for (std::size_t i = s.x.size(); i-- > 0;) {
        cairo_line_to(cr, frame.px(s.x[i]), py(s.lower[i]));
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.55, 0.45, 0.75, 0.18);
    cairo_fill(cr);
    auto line = [&](const std::vector<double>& v, Colour c, double width, bool dashed) {
        cairo_set_line_width(cr, width);
        colour(cr, c);
        if (dashed) {
            const double pattern[] = {6.0, 4.0};
            cairo_set_dash(cr, pattern, 2, 0.0);
        }
        for (std::size_t i = 0; i < s.x.size(); ++i) {
            if (i == 0) {
                cairo_move_to(cr, frame.px(s.x[i]), py(v[i]));
            } else {
                cairo_line_to(cr, frame.px(s.x[i]), py(v[i]));
            }
        }
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
    };
    line(s.upper, kUpper, 1.8, false);
    line(s.lower, kLower, 1.8, false);
    line(s.permanent, kInk, 1.2, true);
    cairo_set_line_width(cr, 1.2);
    colour(cr, kInk);
    cairo_move_to(cr, kLeft, py(0.0));
    cairo_line_to(cr, kRight, py(0.0));
    cairo_stroke(cr);
    // Extreme values of each span.
    const double scale = std::max(std::fabs(vmin), std::fabs(vmax));
    // Neighbouring spans often share an extreme at their common support: label it once.
    std::vector<std::pair<double, double>> labelled;
    for (const SpanEnvelope& span : analysis.envelopes.spans) {
        const Extremes e = extremesOf(span, quantity);
        const double start = frame.spanStart(span.span);
        for (const auto& [value, at, c, below] :
             {std::tuple{e.maximum, e.maximumAt, kUpper, false},
              std::tuple{e.minimum, e.minimumAt, kLower, true}}) {
            if (std::fabs(value) < 1e-6 * scale) {
                continue;
            }
            const double x = frame.px(start + at);
            const double y = py(value);
            const bool seen = std::any_of(labelled.begin(), labelled.end(), [&](const auto& p) {
                return std::fabs(p.first - x) < 30.0 && std::fabs(p.second - y) < 10.0;
            });
            if (seen) {
                continue;
            }
            labelled.emplace_back(x, y);
            colour(cr, c);
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y, 3.0, 0.0, 2 * std::numbers::pi);
            cairo_fill(cr);
            const bool textBelow = below != down;
            text(cr, x, textBelow ? y + 14 : y - 6, label(value), 10, 0.5);
        }
    }
    colour(cr, kInk);
    text(cr, kLeft + 6, top + 15, title, 12);
}

void drawLegend(cairo_t* cr, double y) {
    struct Entry {
        const char* name;
        Colour c;
        bool dashed;
    };
    double x = kRight - 330;
    for (const Entry& entry : {Entry{"maximum", kUpper, false}, Entry{"minimum", kLower, false},
                               Entry{"permanent", kInk, true}}) {
        colour(cr, entry.c);
        cairo_set_line_width(cr, 1.8);
        if (entry.dashed) {
            const double pattern[] = {6.0, 4.0};
            cairo_set_dash(cr, pattern, 2, 0.0);
        }
        cairo_move_to(cr, x, y - 4);
        cairo_line_to(cr, x + 26, y - 4);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
        colour(cr, kInk);
        text(cr, x + 32, y, entry.name, 11);
        x += 110;
    }
}

void draw(cairo_t* cr, const Analysis& analysis) {
    const Frame frame(analysis);
    const Units& u = analysis.file.units;
    auto unit = [](const std::string& s) { return s.empty() ? std::string() : " (" + s + ")"; };
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    colour(cr, kInk);
    const std::string title =
        analysis.file.title.empty() ? std::string("Kelvo beam analysis") : analysis.file.title;
    text(cr, kLeft, 30, title, 18);
    drawLegend(cr, 30);
    // The beam.
    cairo_set_line_width(cr, 4.0);
    colour(cr, kInk);
    cairo_move_to(cr, frame.px(0.0), kBeamY);
    cairo_line_to(cr, frame.px(analysis.supportPositions.back()), kBeamY);
    cairo_stroke(cr);
    drawSupports(cr, analysis, frame);
    drawLoads(cr, analysis, frame);
    drawPanel(cr, analysis, frame, Quantity::moment, 260, 480,
              "Bending moment" + unit(momentUnit(u)) + ", sagging positive");
    drawPanel(cr, analysis, frame, Quantity::shear, 510, 730, "Shear force" + unit(u.force));
    drawPanel(cr, analysis, frame, Quantity::deflection, 760, 980,
              "Deflection" + unit(u.length) + ", drawn downward");
    // The axis along the beam, at the supports.
    colour(cr, kInk);
    for (const double x : analysis.supportPositions) {
        cairo_move_to(cr, frame.px(x), 980);
        cairo_line_to(cr, frame.px(x), 986);
        cairo_stroke(cr);
        text(cr, frame.px(x), 1000, label(x), 10, 0.5);
    }
    text(cr, (kLeft + kRight) / 2, 1025, "Position along the beam" + unit(u.length), 12, 0.5);
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("drawing failed: ") + cairo_status_to_string(status));
    }
}

void render(cairo_surface_t* surface, const Analysis& analysis) {
    check(cairo_surface_status(surface));
    cairo_t* cr = cairo_create(surface);
    draw(cr, analysis);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    check(status);
}

}  // namespace

std::string diagramSvg(const Analysis& analysis) {
    std::string bytes;
    cairo_surface_t* surface =
        cairo_svg_surface_create_for_stream(append, &bytes, kDiagramWidth, kDiagramHeight);
    try {
        render(surface, analysis);
    } catch (...) {
        cairo_surface_destroy(surface);
        throw;
    }
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    check(status);
    return bytes;
}

std::string diagramPng(const Analysis& analysis) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kDiagramWidth, kDiagramHeight);
    std::string bytes;
    try {
        render(surface, analysis);
        check(cairo_surface_write_to_png_stream(surface, append, &bytes));
    } catch (...) {
        cairo_surface_destroy(surface);
        throw;
    }
    cairo_surface_destroy(surface);
    return bytes;
}

}  // namespace kelvo::cli
