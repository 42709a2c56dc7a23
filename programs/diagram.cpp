#include "diagram.h"

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "drawing.h"
#include "noise.h"

namespace kelvo::cli {
namespace {

constexpr double kLeft = 110.0;
constexpr double kRightMargin = 50.0;
constexpr double kBeamY = 190.0;
// Labels keep this much space from each other.
constexpr double kLabelGap = 2.0;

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

struct Box {
    double x0, y0, x1, y1;

    [[nodiscard]] bool overlaps(const Box& o) const {
        return x0 < o.x1 + kLabelGap && o.x0 < x1 + kLabelGap && y0 < o.y1 + kLabelGap &&
               o.y0 < y1 + kLabelGap;
    }
    [[nodiscard]] bool inside(const Box& area) const {
        return x0 >= area.x0 && x1 <= area.x1 && y0 >= area.y0 && y1 <= area.y1;
    }
};

// Where a label may go: its baseline point and its horizontal alignment (0 left, 0.5 centred,
// 1 right).
struct Anchor {
    double x, y, align;
};

// The texts of the drawing, each kept clear of every other and inside its area: a label that
// finds no free place among its anchors is left out, which thins the labels of a dense beam
// instead of piling them up. Titles and axes are placed first and so always shown.
class LabelSpace {
public:
    [[nodiscard]] static Box boxOf(cairo_t* cr, const std::string& s, double size, Anchor a) {
        cairo_set_font_size(cr, size);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, s.c_str(), &extents);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        const double x = a.x - a.align * extents.x_advance;
        return {x + std::min(0.0, extents.x_bearing), a.y - font.ascent,
                x + std::max(extents.x_advance, extents.x_bearing + extents.width),
                a.y + font.descent};
    }

    void reserve(const Box& box) {
        taken_.push_back(box);
    }

    // Draws the text at the first anchor where it fits; false when it fits nowhere.
    bool place(cairo_t* cr,
               const std::string& s,
               double size,
               std::initializer_list<Anchor> anchors,
               const Box& area) {
        for (const Anchor& a : anchors) {
            const Box box = boxOf(cr, s, size, a);
            if (!box.inside(area) || std::any_of(taken_.begin(), taken_.end(),
                                                 [&](const Box& t) { return t.overlaps(box); })) {
                continue;
            }
            taken_.push_back(box);
            text(cr, a.x, a.y, s, size, a.align);
            return true;
        }
        return false;
    }

private:
    std::vector<Box> taken_;
};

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
        : analysis_(analysis),
          total_(analysis.supportPositions.back()),
          width_(diagramWidth(analysis)),
          right_(width_ - kRightMargin) {}

    [[nodiscard]] double px(double x) const {
        return kLeft + (right_ - kLeft) * x / total_;
    }
    [[nodiscard]] double right() const {
        return right_;
    }
    [[nodiscard]] double width() const {
        return width_;
    }
    // The whole drawing, where the labels of the beam and the axes may go.
    [[nodiscard]] Box page() const {
        return {0.0, 0.0, width_, static_cast<double>(kDiagramHeight)};
    }
    [[nodiscard]] double spanStart(int span) const {
        return analysis_.supportPositions[static_cast<std::size_t>(span - 1)];
    }

private:
    const Analysis& analysis_;
    double total_;
    double width_;
    double right_;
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

// Where the labels of the beam, its supports and loads may go: between the title and the first
// panel.
Box beamArea(const Frame& frame) {
    return {0.0, 40.0, frame.width(), 256.0};
}

void drawSupports(cairo_t* cr, const Analysis& analysis, const Frame& frame, LabelSpace& labels) {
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
        labels.place(cr, std::to_string(i), 11, {{x, kBeamY + 40, 0.5}}, beamArea(frame));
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
void drawLoads(cairo_t* cr, const Analysis& analysis, const Frame& frame, LabelSpace& labels) {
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
    // Distributed loads stack upward where they overlap along the beam, each with room for its
    // label above it; a stack taller than the room between the beam and the title is scaled
    // down as a whole (labels that no longer fit are left out).
    struct Block {
        const Load* load;
        double x0, x1, hStart, hEnd, base;
    };
    std::vector<Block> blocks;
    auto height = [&](double q) {
        return largest > 0.0 ? 4.0 + 22.0 * std::fabs(q) / largest : 4.0;
    };
    auto topOver = [&blocks](double x0, double x1) {
        double top = 0.0;
        for (const Block& b : blocks) {
            if (b.x0 < x1 - 0.5 && x0 < b.x1 - 0.5) {
                top = std::max(top, b.base + std::max(b.hStart, b.hEnd) + 14.0);
            }
        }
        return top;
    };
    for (const Load& load : beam.loads) {
        if (load.kind != LoadKind::uniform && load.kind != LoadKind::linear) {
            continue;
        }
        const int first = load.span == kEverySpan ? 1 : load.span;
        const int last = load.span == kEverySpan ? static_cast<int>(beam.spans.size()) : load.span;
        const double a = load.kind == LoadKind::linear ? load.position : 0.0;
        std::vector<Block> segments;
        double base = 0.0;
        for (int s = first; s <= last; ++s) {
            const double start = frame.spanStart(s);
            const double length = load.kind == LoadKind::linear
                                      ? load.length
                                      : beam.spans[static_cast<std::size_t>(s - 1)].length;
            const double x0 = frame.px(start + a);
            const double x1 = frame.px(start + a + length);
            segments.push_back({&load, x0, x1, height(load.value),
                                height(load.kind == LoadKind::linear ? load.endValue : load.value),
                                0.0});
            base = std::max(base, topOver(x0, x1));
        }
        for (Block& segment : segments) {
            segment.base = base;
            blocks.push_back(segment);
        }
    }
    const double room = kBeamY - 4 - 50;
    const double tallest = topOver(-1e300, 1e300);
    const double squeeze = tallest > room ? room / tallest : 1.0;
    cairo_set_line_width(cr, 1.2);
    for (const Block& b : blocks) {
        const Load& load = *b.load;
        const Colour c = load.category == Category::permanent ? kPermanentLoad : kVariableLoad;
        const double y0 = kBeamY - 4 - squeeze * b.base;
        cairo_move_to(cr, b.x0, y0);
        cairo_line_to(cr, b.x0, y0 - squeeze * b.hStart);
        cairo_line_to(cr, b.x1, y0 - squeeze * b.hEnd);
        cairo_line_to(cr, b.x1, y0);
        cairo_close_path(cr);
        colour(cr, c, 0.45);
        cairo_fill_preserve(cr);
        colour(cr, c);
        cairo_stroke(cr);
        const std::string value =
            load.kind == LoadKind::linear
                ? label(load.value) + " to " + label(load.endValue) + distributed
                : label(load.value) + distributed;
        colour(cr, kInk);
        const double y = y0 - squeeze * std::max(b.hStart, b.hEnd) - 3;
        labels.place(cr, value, 10, {{(b.x0 + b.x1) / 2, y, 0.5}, {b.x0, y, 0.0}, {b.x1, y, 1.0}},
                     beamArea(frame));
    }
    for (const Load& load : beam.loads) {
        const Colour c = load.category == Category::permanent ? kPermanentLoad : kVariableLoad;
        cairo_set_line_width(cr, 2.0);
        if (load.kind == LoadKind::point) {
            const double x = frame.px(frame.spanStart(load.span) + load.position);
            // Above the distributed loads where it acts, below the title.
            const double rise =
                std::min(room, std::max(55.0, squeeze * topOver(x - 1, x + 1) + 16.0));
            colour(cr, c);
            if (load.value >= 0.0) {
                arrow(cr, x, kBeamY - rise, x, kBeamY - 3);
            } else {
                arrow(cr, x, kBeamY - 3, x, kBeamY - rise);
            }
            colour(cr, kInk);
            const double y = kBeamY - rise - 3;
            labels.place(cr, label(load.value) + force, 10,
                         {{x + 4, y, 0.0},
                          {x - 4, y, 1.0},
                          {x, y - 12, 0.5},
                          {x + 4, y - 12, 0.0},
                          {x - 4, y - 12, 1.0}},
                         beamArea(frame));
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
            const std::string value = label(load.value) + moment;
            labels.place(cr, value, 10,
                         {{x, kBeamY - 18, 0.5},
                          {x + 4, kBeamY - 18, 0.0},
                          {x - 4, kBeamY - 18, 1.0},
                          {x, kBeamY - 30, 0.5},
                          {x + 15, kBeamY + 14, 0.0},
                          {x - 15, kBeamY + 14, 1.0}},
                         beamArea(frame));
        } else if (load.kind == LoadKind::settlement) {
            const double x =
                frame.px(analysis.supportPositions[static_cast<std::size_t>(load.span)]);
            colour(cr, c);
            arrow(cr, x + 18, kBeamY + 6, x + 18, kBeamY + 28);
            colour(cr, kInk);
            const std::string value = label(load.value) + spaced(u.length);
            labels.place(cr, value, 10,
                         {{x + 22, kBeamY + 24, 0.0},
                          {x + 22, kBeamY + 36, 0.0},
                          {x - 22, kBeamY + 24, 1.0}},
                         beamArea(frame));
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
    // The bounds of the loads that stand still, without the traffic's part.
    std::vector<double> staticLower;
    std::vector<double> staticUpper;
};

Series seriesOf(const Analysis& analysis, const Frame& frame, Quantity quantity) {
    Series s;
    auto push = [&](double x, const Bound& b) {
        s.x.push_back(x);
        s.lower.push_back(b.lower);
        s.upper.push_back(b.upper);
        s.permanent.push_back(b.permanent);
        s.staticLower.push_back(b.lower - b.negativeTraffic);
        s.staticUpper.push_back(b.upper - b.positiveTraffic);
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
               LabelSpace& labels,
               Quantity quantity,
               double top,
               double bottom,
               const std::string& title) {
    const double right = frame.right();
    const Box inside{kLeft, top, right, bottom};
    // The title first: nothing may cover it.
    colour(cr, kInk);
    labels.place(cr, title, 12, {{kLeft + 6, top + 15, 0.0}}, inside);
    const Series s = seriesOf(analysis, frame, quantity);
    double vmin = 0.0;
    double vmax = 0.0;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        vmin = std::min(vmin, s.lower[i]);
        vmax = std::max(vmax, s.upper[i]);
    }
    // The extremes between the sections are labelled where they are: inside the panel too.
    for (const SpanExtremes& span : analysis.extremes) {
        const Extremes e = extremesOf(span, quantity);
        vmin = std::min(vmin, e.minimum);
        vmax = std::max(vmax, e.maximum);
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
    cairo_rectangle(cr, kLeft, top, right - kLeft, bottom - top);
    cairo_stroke(cr);
    const double step = niceStep(vmax - vmin);
    cairo_set_line_width(cr, 0.6);
    for (double v = std::ceil(vmin / step) * step; v <= vmax; v += step) {
        colour(cr, kGrid);
        cairo_move_to(cr, kLeft, py(v));
        cairo_line_to(cr, right, py(v));
        cairo_stroke(cr);
        colour(cr, kInk);
        labels.place(cr, label(shownValue(v, step)), 10, {{kLeft - 6, py(v) + 4, 1.0}},
                     {0.0, top - 8, kLeft, bottom + 8});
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
    if (!analysis.file.beam.traffic.empty()) {
        line(s.staticUpper, kUpper, 0.9, true);
        line(s.staticLower, kLower, 0.9, true);
    }
    line(s.permanent, kInk, 1.2, true);
    cairo_set_line_width(cr, 1.2);
    colour(cr, kInk);
    cairo_move_to(cr, kLeft, py(0.0));
    cairo_line_to(cr, right, py(0.0));
    cairo_stroke(cr);
    // Extreme values of each span, the largest first: where labels crowd, the smaller give way.
    // Each sits where it is on the bound that holds the traffic (the solid line).
    struct Mark {
        std::string text;
        double x, y;
        Colour c;
        bool below;
    };
    const std::vector<ExtremeLabel> extremes = extremeLabels(analysis, quantity);
    std::vector<Mark> marks(extremes.size());
    std::transform(extremes.begin(), extremes.end(), marks.begin(), [&](const ExtremeLabel& e) {
        return Mark{e.text, frame.px(e.position), py(e.value), e.upper ? kUpper : kLower,
                    !e.upper != down};
    });
    // Neighbouring spans often share an extreme at their common support: label it once.
    std::vector<std::pair<double, double>> labelled;
    for (const Mark& m : marks) {
        const bool seen = std::any_of(labelled.begin(), labelled.end(), [&](const auto& p) {
            return std::fabs(p.first - m.x) < 30.0 && std::fabs(p.second - m.y) < 10.0;
        });
        if (seen) {
            continue;
        }
        const double near = m.below ? m.y + 14 : m.y - 6;
        const double far = m.below ? m.y - 6 : m.y + 14;
        colour(cr, m.c);
        if (labels.place(cr, m.text, 10,
                         {{m.x, near, 0.5},
                          {m.x + 5, near, 0.0},
                          {m.x - 5, near, 1.0},
                          {m.x, far, 0.5},
                          {m.x + 5, far, 0.0},
                          {m.x - 5, far, 1.0},
                          {m.x + 6, m.y + 4, 0.0},
                          {m.x - 6, m.y + 4, 1.0}},
                         inside)) {
            labelled.emplace_back(m.x, m.y);
            cairo_new_sub_path(cr);
            cairo_arc(cr, m.x, m.y, 3.0, 0.0, 2 * std::numbers::pi);
            cairo_fill(cr);
        }
    }
}

// The legend at the top right; returns where it starts.
double drawLegend(cairo_t* cr, const Frame& frame, LabelSpace& labels, double y, bool traffic) {
    struct Entry {
        const char* name;
        Colour c;
        bool dashed;
    };
    std::vector<Entry> entries{Entry{"upper bound", kUpper, false},
                               Entry{"lower bound", kLower, false}, Entry{"permanent", kInk, true}};
    if (traffic) {
        // The bounds hold the traffic; thin dashes show them without it.
        entries.insert(entries.begin() + 2, Entry{"bounds without traffic", kUpper, true});
    }
    const double start =
        frame.right() - 110.0 * static_cast<double>(entries.size()) - (traffic ? 60.0 : 0.0);
    double x = start;
    for (const Entry& entry : entries) {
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
        labels.place(cr, entry.name, 11, {{x + 32, y, 0.0}}, frame.page());
        x += entry.name[0] == 'b' ? 170 : 110;
    }
    labels.reserve({start, y - 12, frame.right(), y + 4});
    return start;
}

// The title in the room left of the legend: smaller, then shortened, when it is long.
void drawTitle(cairo_t* cr, LabelSpace& labels, std::string title, double room) {
    double size = 18;
    auto width = [&](const std::string& s) {
        const Box box = LabelSpace::boxOf(cr, s, size, {kLeft, 30, 0.0});
        return box.x1 - box.x0;
    };
    while (size > 12 && width(title) > room) {
        size -= 1;
    }
    bool shortened = false;
    while (!title.empty() && width(title + (shortened ? "…" : "")) > room) {
        // Drop one code point: continuation bytes go with the byte that leads them.
        while (!title.empty() && (static_cast<unsigned char>(title.back()) & 0xC0) == 0x80) {
            title.pop_back();
        }
        if (!title.empty()) {
            title.pop_back();
        }
        shortened = true;
    }
    labels.place(cr, title + (shortened ? "…" : ""), size, {{kLeft, 30, 0.0}},
                 {0.0, 0.0, kLeft + room + 1, 60.0});
}

void draw(cairo_t* cr, const Analysis& analysis) {
    const Frame frame(analysis);
    LabelSpace labels;
    const Units& u = analysis.file.units;
    auto unit = [](const std::string& s) { return s.empty() ? std::string() : " (" + s + ")"; };
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const double legend = drawLegend(cr, frame, labels, 30, !analysis.file.beam.traffic.empty());
    colour(cr, kInk);
    drawTitle(
        cr, labels,
        analysis.file.title.empty() ? std::string("Kelvo beam analysis") : analysis.file.title,
        legend - 24 - kLeft);
    // The axis along the beam under the last panel, its title first, then the supports' abscissas
    // from both ends inward, so that the ends stay labelled when the middle thins out.
    colour(cr, kInk);
    labels.place(cr, "Position along the beam" + unit(u.length), 12,
                 {{(kLeft + frame.right()) / 2, 1025, 0.5}}, frame.page());
    const auto& supports = analysis.supportPositions;
    for (std::size_t k = 0; k < supports.size(); ++k) {
        const std::size_t i = k % 2 == 0 ? k / 2 : supports.size() - 1 - k / 2;
        const double x = frame.px(supports[i]);
        cairo_move_to(cr, x, 980);
        cairo_line_to(cr, x, 986);
        cairo_stroke(cr);
        labels.place(cr, label(supports[i]), 10, {{x, 1000, 0.5}}, frame.page());
    }
    // The beam.
    cairo_set_line_width(cr, 4.0);
    colour(cr, kInk);
    cairo_move_to(cr, frame.px(0.0), kBeamY);
    cairo_line_to(cr, frame.px(analysis.supportPositions.back()), kBeamY);
    cairo_stroke(cr);
    drawSupports(cr, analysis, frame, labels);
    drawLoads(cr, analysis, frame, labels);
    drawPanel(cr, analysis, frame, labels, Quantity::moment, 260, 480,
              "Bending moment" + unit(momentUnit(u)) + ", sagging positive");
    drawPanel(cr, analysis, frame, labels, Quantity::shear, 510, 730,
              "Shear force" + unit(u.force));
    drawPanel(cr, analysis, frame, labels, Quantity::deflection, 760, 980,
              "Deflection" + unit(u.length) + ", drawn downward");
}

}  // namespace

std::vector<ExtremeLabel> extremeLabels(const Analysis& analysis, Quantity quantity) {
    const double scale = quantityScale(analysis, quantity);
    std::vector<ExtremeLabel> labels;
    for (std::size_t k = 0; k < analysis.extremes.size(); ++k) {
        const SpanExtremes& span = analysis.extremes[k];
        const Extremes e = extremesOf(span, quantity);
        const double start = analysis.supportPositions[k];
        for (const auto& [value, at, upper] : {std::tuple{e.maximum, e.maximumAt, true},
                                               std::tuple{e.minimum, e.minimumAt, false}}) {
            if (!isNoise(value, scale) && std::fabs(value) >= kSmallestLabel * scale) {
                labels.push_back({span.span, upper, value, start + at, label(value)});
            }
        }
    }
    std::stable_sort(labels.begin(), labels.end(),
                     [](const ExtremeLabel& a, const ExtremeLabel& b) {
                         return std::fabs(a.value) > std::fabs(b.value);
                     });
    return labels;
}

int diagramWidth(const Analysis& analysis) {
    const auto spans = static_cast<int>(analysis.envelopes.spans.size());
    const int plot =
        std::max(kDiagramWidth - static_cast<int>(kLeft + kRightMargin), kMinSpanPixels * spans);
    return plot + static_cast<int>(kLeft + kRightMargin);
}

std::string diagramSvg(const Analysis& analysis) {
    return drawingSvg(diagramWidth(analysis), kDiagramHeight,
                      [&analysis](cairo_t* cr) { draw(cr, analysis); });
}

std::string diagramPng(const Analysis& analysis) {
    return drawingPng(diagramWidth(analysis), kDiagramHeight,
                      [&analysis](cairo_t* cr) { draw(cr, analysis); });
}

}  // namespace kelvo::cli
