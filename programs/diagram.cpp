/*
 * Draws an analysed beam as one picture: title, legend, the beam with its supports and loads, then
 * panels of bending moment, shear and deflection, with an optional band showing where traffic
 * stands for a chosen extreme. A request starts in diagram(), which checks the options and hands
 * draw() to the drawing backend; Frame turns abscissas along the beam into pixels for the helpers.
 * They share one cairo context and one LabelSpace, so the order of calls decides which labels get
 * room first. Text options pass through parsePlacement or factorSetIndex beforehand, and
 * extremeLabels and placementCaption build wording without touching the canvas.
 */
#include "diagram.h"

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "drawing.h"
#include "influence.h"
#include "noise.h"

namespace kelvo::cli {
namespace {

// Pixels kept free beside the plot. diagramWidth adds both margins, 160 in all, to the plot's
// width, and Frame takes them off again, so the two must go on using the same constants.
constexpr double kLeft = 110.0;
constexpr double kRightMargin = 50.0;
// The beam's line, below the title (and the traffic's band, when drawn).
constexpr double kBeamY = 190.0;

// kUpper also marks the chosen section in the traffic's band, and kVariableLoad also paints the
// lane load and the axles there, so a change of colour shows in more than the panels or the loads.
constexpr Colour kUpper{0.80, 0.20, 0.15};
constexpr Colour kLower{0.15, 0.35, 0.80};
constexpr Colour kPermanentLoad{0.50, 0.52, 0.58};
constexpr Colour kVariableLoad{0.95, 0.55, 0.15};

// A unit after a value: " kN", or nothing when the file names no unit.
std::string spaced(const std::string& unit) {
    // The space belongs to the unit and not to the number, so a value without a unit ends in no
    // trailing blank.
    std::string s;
    if (!unit.empty()) {
        s.reserve(unit.size() + 1);
        s.push_back(' ');
        s.append(unit);
    }
    return s;
}

std::string label(double v) {
    return readableNumber(v);
}

// Names the vertical axis handed back with the drawing in PlotAxis. Anything but moment and shear
// falls through to deflection, so a new quantity needs its own branch here.
const char* quantityWord(Quantity quantity) {
    return quantity == Quantity::moment  ? "moment"
           : quantity == Quantity::shear ? "shear"
                                         : "deflection";
}

// Maps the beam onto the page. It keeps a reference to the analysis, which must outlive it, and
// reads the last support position, so there must be at least one support. Only the vertical
// positions depend on the band.
class Frame {
public:
    Frame(const Analysis& analysis, double band)
        : analysis_(analysis),
          total_(analysis.supportPositions.back()),
          width_(diagramWidth(analysis)),
          right_(width_ - kRightMargin),
          band_(band) {}

    // Linear from the left margin to the right one. On a drawing 900 pixels wide the plot runs
    // from 110 to 850, so the middle of a 20 m beam lands at 110 + 740 * 10 / 20 = 480.
    [[nodiscard]] double px(double x) const {
        return kLeft + (right_ - kLeft) * x / total_;
    }
    [[nodiscard]] double right() const {
        return right_;
    }
    [[nodiscard]] double width() const {
        return width_;
    }
    [[nodiscard]] double height() const {
        return kDiagramHeight + band_;
    }
    // The height of the traffic's band under the title (0 without it): everything below moves
    // down by as much.
    [[nodiscard]] double band() const {
        return band_;
    }
    [[nodiscard]] double beamY() const {
        return kBeamY + band_;
    }
    // The whole drawing, where the labels of the beam and the axes may go.
    [[nodiscard]] Box page() const {
        return {0.0, 0.0, width_, height()};
    }
    // Spans are numbered from 1 and supports from 0, so span 2 starts at support 1.
    [[nodiscard]] double spanStart(int span) const {
        return analysis_.supportPositions[static_cast<std::size_t>(span - 1)];
    }

private:
    // The members are initialised in the order they are declared: right_ is computed from width_,
    // so width_ has to stay above it.
    const Analysis& analysis_;
    double total_;
    double width_;
    double right_;
    double band_;
};

// The tip is at (x, y) and the angle is the direction the arrow points in. The two back corners
// lie 7 pixels behind the tip, 0.4 radians to either side. It fills with the current colour and
// leaves no path behind.
void arrowHead(cairo_t* cr, double x, double y, double angle) {
    const double size = 7.0;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - size * std::cos(angle - 0.4), y - size * std::sin(angle - 0.4));
    cairo_line_to(cr, x - size * std::cos(angle + 0.4), y - size * std::sin(angle + 0.4));
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The shaft takes the line width and colour the caller has set. The angle comes from page
// coordinates, where y grows downward, so an arrow pointing down has an angle of +pi/2.
void arrow(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    arrowHead(cr, x1, y1, std::atan2(y1 - y0, x1 - x0));
}

// Where the labels of the beam, its supports and loads may go: between the title and the first
// panel.
Box beamArea(const Frame& frame) {
    // The lower limit of 256 stays 4 pixels above the first panel, which draw() starts at 260;
    // both move down with the band. Moving that panel means moving this limit too.
    return {0.0, 40.0 + frame.band(), frame.width(), 256.0 + frame.band()};
}

void drawSupports(cairo_t* cr, const Analysis& analysis, const Frame& frame, LabelSpace& labels) {
    const double beamY = frame.beamY();
    const Beam& beam = analysis.file.beam;
    cairo_set_line_width(cr, 1.5);
    for (std::size_t i = 0; i < analysis.supportPositions.size(); ++i) {
        const double x = frame.px(analysis.supportPositions[i]);
        // An empty list of support flexibilities means that the supports are rigid; otherwise
        // there must be one entry for each support, in the same order as the positions.
        const double flex = beam.supports.empty() ? 0.0 : beam.supports[i];
        colour(cr, kInk);
        if (flex > 0.0) {
            // A spring: an elastic support.
            cairo_move_to(cr, x, beamY + 2);
            // The zigzag swings 6 pixels to either side while going down 3 pixels a step, from 5
            // to 20 below the beam; the closing line then returns to the axis at 24, just above
            // the ground line.
            for (int k = 0; k < 6; ++k) {
                cairo_line_to(cr, x + (k % 2 == 0 ? 6 : -6), beamY + 5 + 3 * k);
            }
            cairo_line_to(cr, x, beamY + 24);
            cairo_stroke(cr);
        } else {
            cairo_move_to(cr, x, beamY + 2);
            cairo_line_to(cr, x - 9, beamY + 20);
            cairo_line_to(cr, x + 9, beamY + 20);
            cairo_close_path(cr);
            cairo_stroke(cr);
        }
        // The ground line is common to both symbols, which is why the triangle and the spring both
        // end above 25 pixels.
        cairo_move_to(cr, x - 12, beamY + 25);
        cairo_line_to(cr, x + 12, beamY + 25);
        cairo_stroke(cr);
        labels.place(cr, std::to_string(i), 11, {{x, beamY + 40, 0.5}}, beamArea(frame));
    }
    // End restraints: a wall for a fixed end, a rotational spring for a flexible one.
    const double ends[2] = {beam.ends.left, beam.ends.right};
    // The same strokes serve both ends: dir is -1 on the left and +1 on the right, so an offset
    // multiplied by it points away from the beam.
    for (int side = 0; side < 2; ++side) {
        const double x = side == 0 ? frame.px(0.0) : frame.px(analysis.supportPositions.back());
        const double dir = side == 0 ? -1.0 : 1.0;
        // The fixed end is a marker value compared exactly. Another value below kPinnedEnd is
        // drawn as a rotational spring, and what remains, a pinned end, gets no symbol beyond its
        // support.
        const double e = ends[side];
        colour(cr, kInk);
        if (e == kFixedEnd) {
            cairo_move_to(cr, x + dir * 3, beamY - 22);
            cairo_line_to(cr, x + dir * 3, beamY + 22);
            cairo_stroke(cr);
            // Six slanted hatches, 8 pixels apart, on the outer side of the wall line. Each is
            // stroked at once, so none is joined to the next.
            for (int k = 0; k < 6; ++k) {
                const double y = beamY - 20 + 8 * k;
                cairo_move_to(cr, x + dir * 3, y);
                cairo_line_to(cr, x + dir * 11, y + 6);
                cairo_stroke(cr);
            }
        } else if (e < kPinnedEnd) {
            // cairo_arc draws a line from the current point, if there is one, to the start of the
            // arc; a new sub-path rules that out. The arc stops at 1.6 pi and so stays open like a
            // coil.
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + dir * 10, beamY - 10, 8, 0, 1.6 * std::numbers::pi);
            cairo_stroke(cr);
        }
    }
}

// Distributed loads stack upward span by span; forces and couples sit on the beam.
void drawLoads(cairo_t* cr, const Analysis& analysis, const Frame& frame, LabelSpace& labels) {
    const double beamY = frame.beamY();
    const Beam& beam = analysis.file.beam;
    const Units& u = analysis.file.units;
    const std::string force = spaced(u.force);
    const std::string distributed = spaced(distributedUnit(u));
    const std::string moment = spaced(momentUnit(u));
    // One scale for the distributed loads together, taken on magnitudes, so that their heights can
    // be compared with one another whatever their sign.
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
        // Points into the beam's own list of loads, so the blocks are valid as long as the
        // analysis is.
        const Load* load;
        // x0 and x1 are page abscissas; hStart and hEnd are the heights at the two ends, and base
        // is the distance above the beam's load line. The vertical ones are held before squeezing,
        // which is applied when drawing.
        double x0, x1, hStart, hEnd, base;
    };
    std::vector<Block> blocks;
    // Heights run from 4 to 26 pixels, so a zero end remains visible. With a largest value of 20,
    // a load of 10 gets 4 + 22 * 10 / 20 = 15. When the loads are all zero the division is
    // skipped.
    auto height = [&](double q) {
        return largest > 0.0 ? 4.0 + 22.0 * std::fabs(q) / largest : 4.0;
    };
    // The height already taken above the stretch x0 to x1, with 14 pixels for the label of each
    // block, or 0 where nothing overlaps. The half pixel of tolerance keeps blocks that merely
    // meet at a support from counting as overlapping.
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
        // A load on every span becomes one block per span; a load on a single span goes through
        // the same loop once.
        const int first = load.span == kEverySpan ? 1 : load.span;
        const int last = load.span == kEverySpan ? static_cast<int>(beam.spans.size()) : load.span;
        // A uniform load covers its whole span and starts at the support; only a linear one has
        // its own start and length within the span.
        const double a = load.kind == LoadKind::linear ? load.position : 0.0;
        std::vector<Block> segments;
        // The load's segments share the highest base that one of them needs, so a load over
        // several spans stays level even where an earlier load occupies a single span. They join
        // blocks after that base is known.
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
    // Leaves 190 - 4 - 50 = 136 pixels between the beam's load line and the title. The band moves
    // both alike, so it does not enter here.
    const double room = kBeamY - 4 - 50;
    // Limits this wide overlap with any block, so the result is the top of the whole stack. A
    // stack of 170 pixels gives a squeeze of 136 / 170 = 0.8, applied to bases and heights alike
    // so that the layers keep their order.
    const double tallest = topOver(-1e300, 1e300);
    const double squeeze = tallest > room ? room / tallest : 1.0;
    cairo_set_line_width(cr, 1.2);
    for (const Block& b : blocks) {
        const Load& load = *b.load;
        const Colour c = load.category == Category::permanent ? kPermanentLoad : kVariableLoad;
        const double y0 = beamY - 4 - squeeze * b.base;
        // The outline is a trapezoid from the base line up to the start and end heights; a uniform
        // load has both heights equal and so comes out as a rectangle.
        cairo_move_to(cr, b.x0, y0);
        cairo_line_to(cr, b.x0, y0 - squeeze * b.hStart);
        cairo_line_to(cr, b.x1, y0 - squeeze * b.hEnd);
        cairo_line_to(cr, b.x1, y0);
        cairo_close_path(cr);
        colour(cr, c, 0.45);
        // Filling with preserve keeps the path, which the stroke below then needs for the outline;
        // a plain fill would clear it.
        cairo_fill_preserve(cr);
        colour(cr, c);
        cairo_stroke(cr);
        const std::string value =
            load.kind == LoadKind::linear
                ? label(load.value) + " to " + label(load.endValue) + distributed
                : label(load.value) + distributed;
        colour(cr, kInk);
        const double y = y0 - squeeze * std::max(b.hStart, b.hEnd) - 3;
        // The anchors are alternatives for one label: centred over the block, then from its left
        // end, then up to its right end.
        labels.place(cr, value, 10, {{(b.x0 + b.x1) / 2, y, 0.5}, {b.x0, y, 0.0}, {b.x1, y, 1.0}},
                     beamArea(frame));
    }
    // A second pass, because the stack must be complete before topOver can tell how high a force
    // has to start, and because these symbols belong on top of the filled blocks.
    for (const Load& load : beam.loads) {
        const Colour c = load.category == Category::permanent ? kPermanentLoad : kVariableLoad;
        cairo_set_line_width(cr, 2.0);
        if (load.kind == LoadKind::point) {
            // A force stands at least 55 pixels high, or 16 above the squeezed stack where it
            // acts, but no higher than the room. Over a single block 26 pixels high the stack is
            // 26 + 14 = 40, so the arrow rises 56. The pixel on either side also catches a block
            // that ends right at the force.
            const double x = frame.px(frame.spanStart(load.span) + load.position);
            // Above the distributed loads where it acts, below the title.
            const double rise =
                std::min(room, std::max(55.0, squeeze * topOver(x - 1, x + 1) + 16.0));
            colour(cr, c);
            // Positive values act downward. A negative one swaps the ends of the arrow, so it
            // points up and away from the beam, while the label keeps its sign and its place at
            // the top.
            if (load.value >= 0.0) {
                arrow(cr, x, beamY - rise, x, beamY - 3);
            } else {
                arrow(cr, x, beamY - 3, x, beamY - rise);
            }
            colour(cr, kInk);
            const double y = beamY - rise - 3;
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
            // Angles grow clockwise on the page because y grows downward. Both arcs pass over the
            // top of the beam between -2.6 and -0.5 radians; the sign of the couple decides which
            // end is the start and which gets the head.
            const double from = load.value >= 0.0 ? -2.6 : -0.5;
            const double to = load.value >= 0.0 ? -0.5 : -2.6;
            if (load.value >= 0.0) {
                cairo_arc(cr, x, beamY, r, from, to);
            } else {
                cairo_arc_negative(cr, x, beamY, r, from, to);
            }
            cairo_stroke(cr);
            // The direction of travel at the end of the arc is a quarter turn from the radius,
            // forward or backward with the sense of rotation. For a positive couple it is -0.5 +
            // 1.57 = 1.07 radians, so the head points down and to the right.
            const double tangent =
                to + (load.value >= 0.0 ? std::numbers::pi / 2 : -std::numbers::pi / 2);
            arrowHead(cr, x + r * std::cos(to), beamY + r * std::sin(to), tangent);
            colour(cr, kInk);
            const std::string value = label(load.value) + moment;
            labels.place(cr, value, 10,
                         {{x, beamY - 18, 0.5},
                          {x + 4, beamY - 18, 0.0},
                          {x - 4, beamY - 18, 1.0},
                          {x, beamY - 30, 0.5},
                          {x + 15, beamY + 14, 0.0},
                          {x - 15, beamY + 14, 1.0}},
                         beamArea(frame));
        } else if (load.kind == LoadKind::settlement) {
            // For a settlement the span field holds a support number, counted from 0, so it
            // indexes the positions directly, without the minus one used for spans.
            const double x =
                frame.px(analysis.supportPositions[static_cast<std::size_t>(load.span)]);
            colour(cr, c);
            // Set 18 pixels to the side to clear the support symbol, whose ground line reaches 12
            // pixels from its centre.
            arrow(cr, x + 18, beamY + 6, x + 18, beamY + 28);
            colour(cr, kInk);
            const std::string value = label(load.value) + spaced(u.length);
            labels.place(
                cr, value, 10,
                {{x + 22, beamY + 24, 0.0}, {x + 22, beamY + 36, 0.0}, {x - 22, beamY + 24, 1.0}},
                beamArea(frame));
        }
    }
}

// Parallel lists with one entry per drawn point, from left to right along the beam. An abscissa
// may occur twice, with the values just left and just right of a section, which draws a jump as a
// vertical step.
struct Series {
    std::vector<double> x;
    std::vector<double> lower;
    std::vector<double> upper;
    std::vector<double> permanent;
    // The bounds of the loads that stand still, without the traffic's part.
    std::vector<double> staticLower;
    std::vector<double> staticUpper;
};

// The bounds drawn: the unfactored ones, or the factored bounds of set `set` of the file's.
Series seriesOf(const Analysis& analysis,
                const Frame& frame,
                Quantity quantity,
                std::optional<std::size_t> set) {
    Series s;
    // Fills all the lists together, which keeps them the same length; the drawing loops index them
    // by the size of x alone.
    auto push = [&](double x, const Bound& b) {
        s.x.push_back(x);
        if (set) {
            // Only the two outer bounds are factored. The permanent line and the bounds without
            // traffic stay unfactored even with a set, so drawPanel must not show the latter
            // beside factored bounds.
            const FactoredBound f = factored(b, analysis.file.factors[*set].factors);
            s.lower.push_back(f.lower);
            s.upper.push_back(f.upper);
        } else {
            s.lower.push_back(b.lower);
            s.upper.push_back(b.upper);
        }
        s.permanent.push_back(b.permanent);
        // Takes the traffic's share back out of the bound. If a lower bound of -120 holds -45 of
        // traffic, -75 is left for the loads that stand still.
        s.staticLower.push_back(b.lower - b.negativeTraffic);
        s.staticUpper.push_back(b.upper - b.positiveTraffic);
    };
    for (const SpanEnvelope& span : analysis.envelopes.spans) {
        const double start = frame.spanStart(span.span);
        for (const SectionEnvelope& section : span.sections) {
            const double x = start + section.x;
            switch (quantity) {
                case Quantity::moment:
                    // Left before right, in the order of travel along the beam; swapped, the line
                    // would double back at each jump.
                    push(x, section.momentLeft);
                    push(x, section.momentRight);
                    break;
                case Quantity::shear:
                    push(x, section.shearLeft);
                    push(x, section.shearRight);
                    break;
                case Quantity::deflection:
                    // Deflection has no left and right value at a section, so one point per
                    // section is enough.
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
               std::vector<PlotAxis>& plots,
               Quantity quantity,
               double top,
               double bottom,
               const std::string& title,
               std::optional<std::size_t> set) {
    const double right = frame.right();
    const Box inside{kLeft, top, right, bottom};
    // The title first: nothing may cover it.
    colour(cr, kInk);
    // Placed before the axis and the extremes, so that their labels meet a title that already has
    // its room. With a set of factors its name is added, the only sign in the panel that the
    // bounds are factored.
    labels.place(cr, set ? title + "; bounds of " + analysis.file.factors[*set].name : title, 12,
                 {{kLeft + 6, top + 15, 0.0}}, inside);
    const Series s = seriesOf(analysis, frame, quantity, set);
    // Starting both limits at zero keeps the zero line within the panel, even when the values all
    // have one sign.
    double vmin = 0.0;
    double vmax = 0.0;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        vmin = std::min(vmin, s.lower[i]);
        vmax = std::max(vmax, s.upper[i]);
    }
    // The extremes between the sections are labelled where they are: inside the panel too.
    for (const SpanExtremes& span : analysis.extremes) {
        const Extremes e = set ? extremesOf(span, quantity, *set) : extremesOf(span, quantity);
        vmin = std::min(vmin, e.minimum);
        vmax = std::max(vmax, e.maximum);
    }
    // Written as a negated comparison so that a NaN range is caught as well as an empty one. The
    // substitute range of -1 to 1 keeps the division in py from being by zero.
    if (!(vmax - vmin > 0.0) || !std::isfinite(vmax - vmin)) {
        vmin = -1.0;
        vmax = 1.0;
    }
    // Twelve percent of the range at either end gives the extreme labels room inside the panel:
    // -80 to 50 becomes -95.6 to 65.6.
    const double pad = 0.12 * (vmax - vmin);
    vmin -= pad;
    vmax += pad;
    // Deflections are drawn downward, as the beam bends.
    const bool down = quantity == Quantity::deflection;
    // Maps a value to a page ordinate: the smallest goes to the bottom edge, or to the top edge
    // for deflections. In the panel from 260 to 480, the substitute range padded to -1.24 to 1.24
    // puts zero at 370.
    auto py = [&](double v) {
        const double t = (v - vmin) / (vmax - vmin);
        return down ? top + t * (bottom - top) : bottom - t * (bottom - top);
    };
    const double perValue = (bottom - top) / (vmax - vmin);
    // Together with the ordinate of zero this lets a reader turn a page ordinate y back into a
    // value, (zero - y) / scale. The scale is negative for deflections because their values grow
    // down the page.
    plots.push_back({quantityWord(quantity), py(0.0), down ? -perValue : perValue});
    drawValueAxis(cr, labels, {kLeft, top, right, bottom}, vmin, vmax, py, false);
    const double dashes[] = {3.0, 3.0};
    // The dash pattern is state of the cairo context and outlasts the stroke, so it is cleared
    // after the support lines; otherwise later strokes would come out dashed.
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
    // The outline goes along the upper bound from left to right and returns along the lower one,
    // which makes a single closed area. Its starting point requires at least one section in the
    // series.
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        cairo_line_to(cr, frame.px(s.x[i]), py(s.upper[i]));
    }
    // The index is unsigned, so the test comes before the decrement: the loop runs from the last
    // point down to 0 and stops without wrapping, and does nothing for an empty list.
    for (std::size_t i = s.x.size(); i-- > 0;) {
        cairo_line_to(cr, frame.px(s.x[i]), py(s.lower[i]));
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.55, 0.45, 0.75, 0.18);
    cairo_fill(cr);
    // Takes the ordinates from any list of the series that is parallel to x. It clears the dashes
    // on its way out, so the calls below may come in any order of style.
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
    // Skipped with a set of factors, because these two lists hold unfactored values and would not
    // compare with the factored bounds.
    if (!analysis.file.beam.traffic.empty() && !set) {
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
    // A combination's extreme names its leading action after the value where there is room.
    struct Mark {
        std::string text;
        std::string attributed;
        double x, y;
        Colour c;
        // Where the label goes first: outside the band. An upper extreme has it above and a lower
        // one below, and the deflection panel reverses this because its values grow downward.
        bool below;
    };
    // Already sorted by magnitude, and the transformation below keeps that order. The loop over
    // the marks relies on it to give the largest values the first pick of the room.
    const std::vector<ExtremeLabel> extremes = extremeLabels(analysis, quantity, set);
    std::vector<Mark> marks(extremes.size());
    std::transform(extremes.begin(), extremes.end(), marks.begin(), [&](const ExtremeLabel& e) {
        return Mark{e.text,
                    e.attribution.empty() ? std::string() : e.text + " (" + e.attribution + ")",
                    frame.px(e.position),
                    py(e.value),
                    e.upper ? kUpper : kLower,
                    !e.upper != down};
    });
    // Neighbouring spans often share an extreme at their common support: label it once.
    std::vector<std::pair<double, double>> labelled;
    for (const Mark& m : marks) {
        // Two marks count as the same when they are less than 30 pixels apart across and less than
        // 10 in height; the earlier, larger one is kept.
        const bool seen = std::any_of(labelled.begin(), labelled.end(), [&](const auto& p) {
            return std::fabs(p.first - m.x) < 30.0 && std::fabs(p.second - m.y) < 10.0;
        });
        if (seen) {
            continue;
        }
        // The anchor is the baseline of the text and y grows downward, so a label under its point
        // needs 14 pixels for the height of the letters, while one above it needs only a gap of 6.
        const double near = m.below ? m.y + 14 : m.y - 6;
        const double far = m.below ? m.y - 6 : m.y + 14;
        colour(cr, m.c);
        const std::vector<Anchor> anchors{{m.x, near, 0.5},        {m.x + 5, near, 0.0},
                                          {m.x - 5, near, 1.0},    {m.x, far, 0.5},
                                          {m.x + 5, far, 0.0},     {m.x - 5, far, 1.0},
                                          {m.x + 6, m.y + 4, 0.0}, {m.x - 6, m.y + 4, 1.0}};
        // Tries the text with its attribution at all the anchors first, and falls back on the
        // value alone if none has room or there is no attribution.
        if ((!m.attributed.empty() && labels.place(cr, m.attributed, 10, anchors, inside)) ||
            labels.place(cr, m.text, 10, anchors, inside)) {
            // Only a mark whose label was placed is remembered and gets its dot. One that found no
            // room therefore does not suppress a neighbour at the same support.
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
    // Counts 110 pixels per entry, and 60 more for the long traffic entry: 330 without traffic, 4
    // * 110 + 60 = 500 with it. draw() uses the result to limit the title.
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
        // Only "bounds without traffic" starts with a b, and its 170 pixels are the 110 + 60
        // counted in the start. Another name with that initial, or a change to either width, would
        // put the two out of step.
        x += entry.name[0] == 'b' ? 170 : 110;
    }
    // Reserves the strip as a whole, line samples and gaps included, from the first entry to the
    // right margin.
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
    // Shrinks from 18 to 12 at the smallest before any text is lost; the shortening below then
    // works at the size reached.
    while (size > 12 && width(title) > room) {
        size -= 1;
    }
    bool shortened = false;
    // The width is measured with the ellipsis once something has been dropped, so what is finally
    // placed is what was measured. The loop ends at the latest when the title is empty.
    while (!title.empty() && width(title + (shortened ? "…" : "")) > room) {
        // Drop one code point: continuation bytes go with the byte that leads them.
        while (!title.empty() && (static_cast<unsigned char>(title.back()) & 0xC0) == 0x80) {
            title.pop_back();
        }
        // After the continuation bytes the lead byte is last and goes too. For "é", bytes C3 A9,
        // the inner loop removes A9, as A9 & C0 is 80, and this removes C3, so no half character
        // is left for cairo.
        if (!title.empty()) {
            title.pop_back();
        }
        shortened = true;
    }
    labels.place(cr, title + (shortened ? "…" : ""), size, {{kLeft, 30, 0.0}},
                 {0.0, 0.0, kLeft + room + 1, 60.0});
}

// A traffic extreme chosen for its placement: the extreme, the value whose influence line its
// lane load follows, the section's (or support's) abscissa along the beam and its name in words.
struct Placement {
    // Points into the traffic envelopes of the analysis, which must outlive the placement.
    const TrafficExtreme* extreme = nullptr;
    ValueAt value;
    double at = 0.0;
    std::string what;
    std::string unit;
};

// These words are also the command syntax: parsePlacement compares its input with them and
// checkPlacement repeats them in its messages. Rewording one changes what users must type.
const char* valueWord(PlacementChoice::Value v) {
    switch (v) {
        case PlacementChoice::Value::moment:
            return "moment";
        case PlacementChoice::Value::shear:
            return "shear";
        case PlacementChoice::Value::deflection:
            return "deflection";
        case PlacementChoice::Value::reaction:
            return "reaction";
        case PlacementChoice::Value::supportMoment:
            return "support-moment";
    }
    return "";
}

// Tells what the index of a choice counts: supports from 0 if true, spans from 1 otherwise.
// resolve and checkPlacement must agree on this.
bool onSupport(PlacementChoice::Value v) {
    return v == PlacementChoice::Value::reaction || v == PlacementChoice::Value::supportMoment;
}

// Turns a choice into the extreme it names, with the words and units to show it. diagram() runs
// checkPlacement first, so the index exists by then; the at() calls would throw std::out_of_range
// for one that does not.
Placement resolve(const Analysis& analysis, const PlacementChoice& choice) {
    const TrafficEnvelopes& traffic = analysis.envelopes.traffic;
    const Units& u = analysis.file.units;
    Placement p;
    const std::string extremeWord = choice.largest ? "largest " : "smallest ";
    if (onSupport(choice.value)) {
        const TrafficSupport& support = traffic.supports.at(static_cast<std::size_t>(choice.index));
        const bool reaction = choice.value == PlacementChoice::Value::reaction;
        const TrafficBound& bound = reaction ? support.reaction : support.moment;
        p.extreme = choice.largest ? &bound.max : &bound.min;
        p.value = ValueAt::support(
            reaction ? kelvo::Quantity::reaction : kelvo::Quantity::supportMoment, choice.index);
        p.at = analysis.supportPositions[static_cast<std::size_t>(choice.index)];
        p.what = extremeWord + (reaction ? "reaction" : "moment") + " at support " +
                 std::to_string(choice.index);
        p.unit = reaction ? u.force : momentUnit(u);
        return p;
    }
    const TrafficSpan& span = traffic.spans.at(static_cast<std::size_t>(choice.index - 1));
    // The ladder takes whatever is neither moment nor shear as deflection, which holds because the
    // two support values returned above.
    const TrafficSpanBound& bound =
        choice.value == PlacementChoice::Value::moment  ? span.extremes.moment
        : choice.value == PlacementChoice::Value::shear ? span.extremes.shear
                                                        : span.extremes.deflection;
    const TrafficSpanExtreme& e = choice.largest ? bound.max : bound.min;
    p.extreme = &e.extreme;
    // For moment and shear the influence line is the one just right of the section, since these
    // may differ between its two sides.
    const kelvo::Quantity q =
        choice.value == PlacementChoice::Value::moment  ? kelvo::Quantity::momentRight
        : choice.value == PlacementChoice::Value::shear ? kelvo::Quantity::shearRight
                                                        : kelvo::Quantity::deflection;
    p.value = ValueAt::section(q, choice.index, e.x);
    // The extreme's x is measured from the start of its span: x = 4 in the second span of a beam
    // of 6, 8 and 6 lies at 6 + 4 = 10 along the beam.
    p.at = analysis.supportPositions[static_cast<std::size_t>(choice.index - 1)] + e.x;
    p.what = extremeWord + valueWord(choice.value) + " of span " + std::to_string(choice.index) +
             ", at x = " + label(e.x) + spaced(u.length);
    p.unit = choice.value == PlacementChoice::Value::moment  ? momentUnit(u)
             : choice.value == PlacementChoice::Value::shear ? u.force
                                                             : u.length;
    return p;
}

// The stretches along the beam where a lane load makes the extreme worse: where the influence
// line has the extreme's sign, sampled at a few points per pixel.
std::vector<std::pair<double, double>> laneParts(const Analysis& analysis,
                                                 const Frame& frame,
                                                 const Placement& p,
                                                 bool largest) {
    const Traffic& traffic = analysis.file.beam.traffic;
    const double total = analysis.supportPositions.back();
    // Traffic confined to a stretch loads that part alone; without one the whole beam is open to
    // it.
    const double from = traffic.stretch ? traffic.stretch->from : 0.0;
    const double to = traffic.stretch ? traffic.stretch->to : total;
    // Three samples per pixel, and no fewer than 400: a stretch 600 pixels wide gets 1800
    // intervals and so 1801 positions, as both ends are included.
    const auto samples =
        static_cast<std::size_t>(std::max(400.0, 3.0 * (frame.px(to) - frame.px(from))));
    std::vector<double> positions;
    positions.reserve(samples + 1);
    for (std::size_t i = 0; i <= samples; ++i) {
        positions.push_back(from +
                            (to - from) * static_cast<double>(i) / static_cast<double>(samples));
    }
    // Builds a model of the beam just for this influence line, so a call costs far more than
    // drawing its result. The flag for the largest tells which sign of the line counts as loaded.
    return loadedParts(Model(analysis.file.beam).influenceListing(p.value, positions), largest,
                       from, to);
}

// The traffic's band under the title: in words, the extreme and its placement; below, a line for
// the beam with the lane load on its loaded parts and the axles as arrows with their loads.
void drawPlacement(cairo_t* cr,
                   const Analysis& analysis,
                   const Frame& frame,
                   LabelSpace& labels,
                   const PlacementChoice& choice) {
    // Needs a choice that has passed checkPlacement. The drawing goes from the caption to the
    // beam's line, the lane load and the axles, and stops early where the extreme has no such
    // part.
    const Placement p = resolve(analysis, choice);
    const TrafficExtreme& x = *p.extreme;
    const Units& u = analysis.file.units;
    const double top = 44.0;
    const double road = top + kPlacementBand - 14.0;  // the beam's line of the band
    const Box band{0.0, top, frame.width(), top + kPlacementBand};
    const std::string words =
        "Traffic for the " + p.what + ": " + placementCaption(analysis.file, x, p.unit);
    const Traffic& traffic = analysis.file.beam.traffic;
    colour(cr, kInk);
    // The caption is cut to the room right of the left margin, less 10 pixels, before it is
    // placed, since its length grows with the number of axle spacings.
    labels.place(cr, fitted(cr, words, 12, frame.width() - kLeft - 10), 12,
                 {{kLeft, top + 16, 0.0}}, band);
    // The beam's line, its supports as ticks, the section marked.
    cairo_set_line_width(cr, 1.5);
    colour(cr, kGrid);
    cairo_move_to(cr, frame.px(0.0), road);
    cairo_line_to(cr, frame.px(analysis.supportPositions.back()), road);
    cairo_stroke(cr);
    for (const double s : analysis.supportPositions) {
        cairo_move_to(cr, frame.px(s), road);
        cairo_line_to(cr, frame.px(s), road + 6);
        cairo_stroke(cr);
    }
    const double at = frame.px(p.at);
    colour(cr, kUpper);
    cairo_move_to(cr, at, road - 2);
    cairo_line_to(cr, at - 5, road + 8);
    cairo_line_to(cr, at + 5, road + 8);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Marked as taken so that the labels placed afterwards keep off the section's pointer.
    labels.mark({at - 5, road - 2, at + 5, road + 8});
    // A negative model number means that no traffic makes the value worse. The caption has said so
    // already, and the number must not be used as an index below.
    if (x.model < 0) {
        return;
    }
    const LoadModel& model = traffic.models[static_cast<std::size_t>(x.model)];
    if (model.lane > 0.0) {
        cairo_set_source_rgba(cr, kVariableLoad.r, kVariableLoad.g, kVariableLoad.b, 0.35);
        // The loaded parts are drawn 10 pixels high on the beam's line; the axle arrows end 11
        // above it and so stop just short of them.
        for (const auto& [from, to] : laneParts(analysis, frame, p, choice.largest)) {
            cairo_rectangle(cr, frame.px(from), road - 10, frame.px(to) - frame.px(from), 10);
            cairo_fill(cr);
            labels.mark({frame.px(from), road - 10, frame.px(to), road});
        }
        colour(cr, kInk);
        labels.place(cr,
                     "lane load " + label(model.lane) + spaced(distributedUnit(u)) +
                         " where it makes the value worse",
                     10, {{frame.right(), top + 32, 1.0}}, band);
    }
    // A model may be a lane load without a vehicle, and direction 0 means that the extreme has no
    // vehicle on the beam; either way there are no axles to draw.
    if (!model.vehicle || x.direction == 0) {
        return;
    }
    // The axles that stand on the beam, as arrows down to it; the labels of their loads where
    // they find room, from the first axle on.
    const std::vector<double> axles = axlePositions(x);
    const double total = analysis.supportPositions.back();
    const double tip = road - 11.0;
    const double tail = top + 46.0;
    colour(cr, kVariableLoad);
    cairo_set_line_width(cr, 2.0);
    // Holds axle numbers rather than positions, so the load looked up later is still the right one
    // when some axles stand off the beam and are skipped.
    std::vector<std::size_t> drawn;
    for (std::size_t i = 0; i < axles.size(); ++i) {
        if (axles[i] < 0.0 || axles[i] > total) {
            continue;
        }
        const double ax = frame.px(axles[i]);
        arrow(cr, ax, tail, ax, tip);
        labels.mark({ax - 4, tail, ax + 4, tip});
        drawn.push_back(i);
    }
    colour(cr, kInk);
    // The labels wait until all the arrows are marked; placed in the first loop, the label of one
    // axle could land where the next arrow is drawn.
    for (const std::size_t i : drawn) {
        const double ax = frame.px(axles[i]);
        labels.place(cr, label(model.vehicle->axles[i]) + spaced(u.force), 10,
                     {{ax, tail - 6, 0.5}, {ax + 6, tail + 10, 0.0}, {ax - 6, tail + 10, 1.0}},
                     band);
    }
}

// Sets the order of the whole picture: the white ground first, the legend before the title, which
// gets the room the legend leaves, and the beam with its loads before the panels.
void draw(cairo_t* cr,
          LabelSpace& labels,
          std::vector<PlotAxis>& plots,
          const Analysis& analysis,
          const DiagramOptions& options) {
    // The band's height, or 0 without a placement, moves everything below the title; the fixed
    // ordinates in this function add it as shift.
    const Frame frame(analysis, options.placement ? kPlacementBand : 0.0);
    const double shift = frame.band();
    const Units& u = analysis.file.units;
    auto unit = [](const std::string& s) { return s.empty() ? std::string() : " (" + s + ")"; };
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // A set's factored bounds are drawn with the traffic only.
    const double legend =
        drawLegend(cr, frame, labels, 30, !analysis.file.beam.traffic.empty() && !options.factors);
    colour(cr, kInk);
    drawTitle(
        cr, labels,
        analysis.file.title.empty() ? std::string("Kelvo beam analysis") : analysis.file.title,
        legend - 24 - kLeft);
    // The axis along the beam under the last panel, its title first, then the supports' abscissas
    // from both ends inward, so that the ends stay labelled when the middle thins out.
    colour(cr, kInk);
    labels.place(cr, "Position along the beam" + unit(u.length), 12,
                 {{(kLeft + frame.right()) / 2, 1025 + shift, 0.5}}, frame.page());
    const auto& supports = analysis.supportPositions;
    for (std::size_t k = 0; k < supports.size(); ++k) {
        // Alternates between the two ends: four supports are taken in the order 0, 3, 1, 2, and
        // five in the order 0, 4, 1, 3, 2.
        const std::size_t i = k % 2 == 0 ? k / 2 : supports.size() - 1 - k / 2;
        const double x = frame.px(supports[i]);
        cairo_move_to(cr, x, 980 + shift);
        cairo_line_to(cr, x, 986 + shift);
        cairo_stroke(cr);
        labels.place(cr, label(supports[i]), 10, {{x, 1000 + shift, 0.5}}, frame.page());
    }
    if (options.placement) {
        drawPlacement(cr, analysis, frame, labels, *options.placement);
    }
    // The beam.
    cairo_set_line_width(cr, 4.0);
    colour(cr, kInk);
    cairo_move_to(cr, frame.px(0.0), frame.beamY());
    cairo_line_to(cr, frame.px(analysis.supportPositions.back()), frame.beamY());
    cairo_stroke(cr);
    drawSupports(cr, analysis, frame, labels);
    drawLoads(cr, analysis, frame, labels);
    // Three panels of 220 pixels with gaps of 30; the last ends at 980, where the ticks of the
    // position axis begin. This order is also the order of the axes in plots.
    drawPanel(cr, analysis, frame, labels, plots, Quantity::moment, 260 + shift, 480 + shift,
              "Bending moment" + unit(momentUnit(u)) + ", sagging positive", options.factors);
    drawPanel(cr, analysis, frame, labels, plots, Quantity::shear, 510 + shift, 730 + shift,
              "Shear force" + unit(u.force), options.factors);
    drawPanel(cr, analysis, frame, labels, plots, Quantity::deflection, 760 + shift, 980 + shift,
              "Deflection" + unit(u.length) + ", drawn downward", options.factors);
}

}  // namespace

// The labels drawPanel puts on its bounds, as data: the maximum and the minimum of each span that
// are large enough to matter, the greatest magnitude first.
std::vector<ExtremeLabel> extremeLabels(const Analysis& analysis,
                                        Quantity quantity,
                                        std::optional<std::size_t> set) {
    const double scale = quantityScale(analysis, quantity);
    const reports::SetNames names(analysis.file);
    const bool leading = set && names.attributed(*set);
    // Joins the leading action and the governing combination with a comma, as in "wind, C2", or
    // gives the one that is not empty. Without a set, or with one that attributes nothing, the
    // result is empty and the label shows the value alone.
    auto attribution = [&](int action, int governing) {
        if (!leading) {
            return std::string();
        }
        const std::string& a = names.action(action);
        const std::string& g = names.combination(*set, governing);
        return g.empty() ? a : (a.empty() ? g : a + ", " + g);
    };
    std::vector<ExtremeLabel> labels;
    for (std::size_t k = 0; k < analysis.extremes.size(); ++k) {
        const SpanExtremes& span = analysis.extremes[k];
        const Extremes e = set ? extremesOf(span, quantity, *set) : extremesOf(span, quantity);
        // Extremes are stored span by span in the order of the supports, so entry k starts at
        // support k.
        const double start = analysis.supportPositions[k];
        for (const auto& [value, at, upper, by] :
             {std::tuple{e.maximum, e.maximumAt, true,
                         attribution(e.maximumLeading, e.maximumGoverning)},
              std::tuple{e.minimum, e.minimumAt, false,
                         attribution(e.minimumLeading, e.minimumGoverning)}}) {
            // Drops numerical noise and values too small beside the quantity's scale, so a span
            // that carries next to nothing gets no label of near zero.
            if (!isNoise(value, scale) && std::fabs(value) >= kSmallestLabel * scale) {
                labels.push_back({span.span, upper, value, start + at, label(value), by});
            }
        }
    }
    // Stable, so equal magnitudes stay in order along the beam with the maximum before the
    // minimum, and the same analysis gives the same labels.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const ExtremeLabel& a, const ExtremeLabel& b) {
                         return std::fabs(a.value) > std::fabs(b.value);
                     });
    return labels;
}

// Finds a set by its exact name, the first one if a name occurs twice, and returns its place in
// the file's list, which is what DiagramOptions::factors holds. An unknown name throws an error
// that lists the names there are.
std::size_t factorSetIndex(const BeamFile& file, const std::string& name) {
    const auto found = std::find_if(file.factors.begin(), file.factors.end(),
                                    [&](const FactorSet& set) { return set.name == name; });
    if (found != file.factors.end()) {
        return static_cast<std::size_t>(found - file.factors.begin());
    }
    std::string known;
    for (const FactorSet& set : file.factors) {
        // The first name opens its quotes without a comma and the later ones with one, giving "A",
        // "B".
        known += (known.empty() ? "\"" : ", \"") + set.name + "\"";
    }
    throw FactorSetError("--factors \"" + name +
                         "\": the beam file has no set of factors, combination or envelope of "
                         "that name (" +
                         (known.empty() ? std::string("it has none") : "its sets: " + known) + ")");
}

// Keeps the standard width until the spans need more than its plot offers, then grows by
// kMinSpanPixels per span. Frame and diagram() both call this, so the canvas and the mapping onto
// it agree.
int diagramWidth(const Analysis& analysis) {
    const auto spans = static_cast<int>(analysis.envelopes.spans.size());
    const int plot =
        std::max(kDiagramWidth - static_cast<int>(kLeft + kRightMargin), kMinSpanPixels * spans);
    return plot + static_cast<int>(kLeft + kRightMargin);
}

std::string placementCaption(const beamfile::BeamFile& file,
                             const TrafficExtreme& x,
                             const std::string& valueUnit) {
    // Returns before the model number is used as an index, as drawPlacement does for the same
    // case.
    if (x.model < 0) {
        return "0: no traffic makes it worse";
    }
    const Units& u = file.units;
    const LoadModel& model = file.beam.traffic.models[static_cast<std::size_t>(x.model)];
    // A model without a name is shown by its index, counted from 0.
    std::string s = label(x.value) + spaced(valueUnit) + " under " +
                    (model.name.empty() ? "model " + std::to_string(x.model) : model.name);
    // Direction 0 stands for an extreme without a vehicle, so the caption then ends at the model.
    // Otherwise the sign tells the way the vehicle is heading.
    if (x.direction != 0) {
        s += ", first axle at " + label(x.position) + spaced(u.length) + " heading toward " +
             (x.direction > 0 ? "increasing x" : "decreasing x");
        if (!x.spacings.empty()) {
            std::string list;
            for (const double spacing : x.spacings) {
                list += (list.empty() ? "" : ", ") + label(spacing);
            }
            // The unit is written once, after the last spacing.
            s += ", spacings " + list + spaced(u.length);
        }
    }
    return s;
}

// Checks the form alone, so it needs no beam file: "max-moment:2" gives the largest moment at
// index 2. Whether that span or support exists is left to checkPlacement.
PlacementChoice parsePlacement(const std::string& text) {
    const auto colon = text.find(':');
    // Without a colon, find returns npos and this takes the whole text; the digits are then empty,
    // and the text is refused below even if the name is known.
    const std::string name = text.substr(0, colon);
    PlacementChoice choice;
    bool known = false;
    for (const bool largest : {true, false}) {
        for (const auto v : {PlacementChoice::Value::moment, PlacementChoice::Value::shear,
                             PlacementChoice::Value::deflection, PlacementChoice::Value::reaction,
                             PlacementChoice::Value::supportMoment}) {
            // Compares with all ten combinations of max- or min- and a value's word, so case and
            // spelling must match exactly.
            if (name == std::string(largest ? "max-" : "min-") + valueWord(v)) {
                choice.value = v;
                choice.largest = largest;
                known = true;
            }
        }
    }
    const std::string digits = colon == std::string::npos ? "" : text.substr(colon + 1);
    // Digits alone rule out signs, blanks and trailing text, which std::stoi would accept in part.
    // Nine digits give 999999999 at most, which fits an int of 32 bits, so the conversion cannot
    // overflow. An index of 0 passes, since support 0 exists.
    const bool number =
        !digits.empty() && digits.size() <= 9 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!known || !number) {
        throw PlacementSyntaxError(
            "--traffic-placement \"" + text +
            "\" is not max- or min- and moment, shear or deflection:SPAN, or reaction or "
            "support-moment:SUPPORT (e.g. max-moment:2)");
    }
    choice.index = std::stoi(digits);
    return choice;
}

// Checks a well-formed choice against the file and throws PlacementError with the option repeated
// as typed. Traffic is tested first, as no index would help without it.
void checkPlacement(const BeamFile& file, const PlacementChoice& choice) {
    const std::string what = std::string("--traffic-placement ") +
                             (choice.largest ? "max-" : "min-") + valueWord(choice.value) + ":" +
                             std::to_string(choice.index);
    if (file.beam.traffic.empty()) {
        throw PlacementError(what + ": the beam file has no traffic");
    }
    const auto spans = static_cast<int>(file.beam.spans.size());
    if (onSupport(choice.value)) {
        // There is one support more than there are spans: a beam of three spans has supports 0 to
        // 3 but spans 1 to 3.
        if (choice.index > spans) {
            throw PlacementError(
                fmt::format("{}: support {} does not exist; the supports are 0 to {}", what,
                            choice.index, spans));
        }
    } else if (choice.index < 1 || choice.index > spans) {
        throw PlacementError(fmt::format("{}: span {} does not exist; the spans are 1 to {}", what,
                                         choice.index, spans));
    }
}

// The entry point for both formats. The options are checked before the canvas is made, so a wrong
// choice throws without a partial drawing.
Drawing diagram(const Analysis& analysis, DrawingFormat format, const DiagramOptions& options) {
    if (options.placement) {
        checkPlacement(analysis.file, *options.placement);
    }
    if (options.factors && *options.factors >= analysis.file.factors.size()) {
        throw FactorSetError(fmt::format("set of factors {} does not exist; the file has {}",
                                         *options.factors, analysis.file.factors.size()));
    }
    // Must equal Frame::height(), which adds the same band to the same constant; otherwise the
    // position axis at the foot would be cut off or leave a blank strip.
    const int height = kDiagramHeight + (options.placement ? kPlacementBand : 0);
    return drawing(format, diagramWidth(analysis), height,
                   [&](cairo_t* cr, LabelSpace& labels, std::vector<PlotAxis>& plots) {
                       draw(cr, labels, plots, analysis, options);
                   });
}

// Keeps the bytes alone; a caller that also wants the plot axes has to call diagram().
std::string diagramSvg(const Analysis& analysis, const DiagramOptions& options) {
    return diagram(analysis, DrawingFormat::svg, options).bytes;
}

std::string diagramPng(const Analysis& analysis, const DiagramOptions& options) {
    return diagram(analysis, DrawingFormat::png, options).bytes;
}

}  // namespace kelvo::cli
