// A drawing made with cairo, as the bytes of an SVG or a PNG file, and the space of its texts.
#pragma once

#include <cairo.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kelvo::cli {

// A colour of the drawings' palette, and setting it (with an opacity) on a cairo context.
struct Colour {
    double r, g, b;
};
inline constexpr Colour kInk{0.1, 0.1, 0.12};
inline constexpr Colour kGrid{0.82, 0.82, 0.85};

inline void colour(cairo_t* cr, Colour c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Labels keep this much space from each other, in pixels.
inline constexpr double kLabelGap = 2.0;

// A rectangle of the drawing in pixels, y downward.
struct Box {
    double x0, y0, x1, y1;

    // Closer than kLabelGap counts as overlapping.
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

// A text as drawn, with the box it covers (its advance and its bearings across, the font's
// ascent and descent up and down).
struct PlacedLabel {
    std::string text;
    Box box;
};

// The texts of a drawing, each kept clear of every other and of the marks reserved (arrows,
// legends), and inside its area: a label that finds no free place among its anchors is left
// out, which thins the labels of a dense drawing instead of piling them up. What is placed first
// is always shown, so titles and axes go first.
class LabelSpace {
public:
    [[nodiscard]] static Box boxOf(cairo_t* cr, const std::string& s, double size, Anchor a);

    // Keeps the box free of texts placed from now on.
    void reserve(const Box& box) {
        taken_.push_back(box);
    }
    // The same for a mark drawn there (an arrow, a load's strip), which the drawing reports.
    void mark(const Box& box) {
        taken_.push_back(box);
        marks_.push_back(box);
    }
    [[nodiscard]] bool isFree(const Box& box) const;

    // Draws the text at the first anchor where it fits; false when it fits nowhere.
    bool place(cairo_t* cr,
               const std::string& s,
               double size,
               std::initializer_list<Anchor> anchors,
               const Box& area);
    bool place(cairo_t* cr,
               const std::string& s,
               double size,
               const std::vector<Anchor>& anchors,
               const Box& area);

    // Every text drawn, in the order drawn.
    [[nodiscard]] const std::vector<PlacedLabel>& placed() const {
        return placed_;
    }
    [[nodiscard]] const std::vector<Box>& marks() const {
        return marks_;
    }

private:
    std::vector<Box> taken_;
    std::vector<PlacedLabel> placed_;
    std::vector<Box> marks_;
};

// The longest start of s, cut between code points and ended with "…", that is no wider than
// `room` at the font size given (s itself when it fits).
std::string fitted(cairo_t* cr, const std::string& s, double size, double room);

// Round values along an axis from vmin to vmax (vmin < vmax, both finite): whole multiples of a
// step of 1, 2 or 5 times a power of ten, the smallest such step that gives at most five steps
// over the range. Each value is k times the step for a whole k, so 0 is one when the range
// holds it. No values for a range that is empty or not finite.
struct AxisTicks {
    double step = 0.0;
    std::vector<double> values;
};
AxisTicks axisTicks(double vmin, double vmax);

// A plot's frame and its axis of values from vmin to vmax: a grid line across the plot at every
// round tick, with the tick's value left of the plot (and a short tick mark with `marks`); py
// gives a value's row of pixels.
void drawValueAxis(cairo_t* cr,
                   LabelSpace& labels,
                   const Box& plot,
                   double vmin,
                   double vmax,
                   const std::function<double(double)>& py,
                   bool marks);

// How a plot of a drawing maps its values to rows of pixels: row = zero - scale * value, so a
// positive scale draws positive values upward. `name` says which value the plot shows
// ("moment", "shear", "deflection", or an influence line's quantity).
struct PlotAxis {
    std::string name;
    double zero = 0.0;
    double scale = 0.0;
};

// A drawing's bytes with what a reader of it needs to check it: its size in pixels, its texts,
// the marks that texts keep clear of (the vehicles' arrows, the lane load's strips) and the axes
// of its plots.
struct Drawing {
    std::string bytes;
    int width = 0;
    int height = 0;
    std::vector<PlacedLabel> labels;
    std::vector<Box> marks;
    std::vector<PlotAxis> plots;
};

enum class DrawingFormat { svg, png };

// `draw` paints on a surface of width x height pixels, its texts through the LabelSpace given
// and its plots added to the list given; throws std::runtime_error when cairo fails.
using Painter = std::function<void(cairo_t*, LabelSpace&, std::vector<PlotAxis>&)>;
Drawing drawing(DrawingFormat format, int width, int height, const Painter& draw);

// Writes s at (x, y) in the font size given; align 0 puts its start at x, 0.5 its middle, 1 its
// end.
void text(cairo_t* cr, double x, double y, const std::string& s, double size, double align = 0.0);

}  // namespace kelvo::cli
