// The influence line's drawing (SVG and PNG): the beam with its supports, the traffic's
// placements for the extremes above it, and the line under it on an axis of its own.
#include "influence_drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "diagram.h"
#include "noise.h"

namespace kelvo::cli {
namespace {

constexpr double kLeft = 100.0;
constexpr double kRight = 1160.0;
constexpr double kBeamY = 176.0;
constexpr double kPlotTop = 236.0;
constexpr double kPlotBottom = 516.0;

constexpr Colour kLine{0.2, 0.4, 0.8};
constexpr Colour kSection{0.8, 0.1, 0.1};

// The unit of a value under a unit force: a moment has a length, a deflection a length per
// force, a reaction and a shear none.
std::string unitOf(const beamfile::BeamFile& file, kelvo::Quantity q) {
    const std::string& length = file.units.length;
    const std::string& force = file.units.force;
    switch (q) {
        case kelvo::Quantity::supportMoment:
        case kelvo::Quantity::momentLeft:
        case kelvo::Quantity::momentRight:
            return length.empty() ? "" : " (" + length + ")";
        case kelvo::Quantity::deflection:
            return length.empty() || force.empty() ? "" : " (" + length + "/" + force + ")";
        default:
            return " (per unit force)";
    }
}

// Which way the line's values are drawn, and why, in the words of the diagrams' conventions.
const char* signNote(kelvo::Quantity q) {
    switch (q) {
        case kelvo::Quantity::supportMoment:
        case kelvo::Quantity::momentLeft:
        case kelvo::Quantity::momentRight:
            return "positive up: sagging, as the moment diagram";
        case kelvo::Quantity::deflection:
            return "positive down: a downward deflection, as the deflection diagram";
        case kelvo::Quantity::reaction:
            return "positive up: an upward reaction";
        default:
            return "positive up, as the shear diagram";
    }
}

void arrowDown(cairo_t* cr, double x, double tail, double tip) {
    cairo_move_to(cr, x, tail);
    cairo_line_to(cr, x, tip - 6);
    cairo_stroke(cr);
    cairo_move_to(cr, x, tip);
    cairo_line_to(cr, x - 4, tip - 7);
    cairo_line_to(cr, x + 4, tip - 7);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawLine(cairo_t* cr,
              LabelSpace& labels,
              std::vector<PlotAxis>& plots,
              const InfluenceLine& line) {
    const beamfile::BeamFile& file = line.file;
    const std::vector<double> supports = supportAbscissae(file.beam);
    const double total = supports.back();
    auto px = [&](double p) { return kLeft + (kRight - kLeft) * p / total; };
    const Box page{0.0, 0.0, static_cast<double>(kInfluenceWidth),
                   static_cast<double>(kInfluenceHeight)};
    const std::vector<InfluencePoint>& points = line.points;
    colour(cr, {1.0, 1.0, 1.0});
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    colour(cr, kInk);
    // The titles first: nothing may cover them.
    const double room = kInfluenceWidth - 40.0;
    labels.place(cr, fitted(cr, "Influence line of " + describeValue(line.value), 16, room), 16,
                 {{20, 28, 0.0}}, page);
    if (!file.title.empty()) {
        labels.place(cr, fitted(cr, file.title, 12, room), 12, {{20, 48, 0.0}}, page);
    }
    // The beam and its supports.
    cairo_set_line_width(cr, 3.0);
    cairo_move_to(cr, px(0), kBeamY);
    cairo_line_to(cr, px(total), kBeamY);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.2);
    for (std::size_t j = 0; j < supports.size(); ++j) {
        const double x = px(supports[j]);
        colour(cr, kInk);
        cairo_move_to(cr, x, kBeamY + 2);
        cairo_line_to(cr, x - 8, kBeamY + 16);
        cairo_line_to(cr, x + 8, kBeamY + 16);
        cairo_close_path(cr);
        cairo_stroke(cr);
        labels.mark({x - 8, kBeamY, x + 8, kBeamY + 16});
        labels.place(cr, std::to_string(j), 10, {{x, kBeamY + 30, 0.5}}, page);
    }
    // The section: the value's support, or the abscissa of the line's two limits.
    const auto limit = std::find_if(points.begin(), points.end(), [](const InfluencePoint& point) {
        return point.side == InfluenceSide::left;
    });
    const double at =
        px(limit != points.end() ? limit->position
                                 : supports[static_cast<std::size_t>(line.value.index)]);
    colour(cr, kSection);
    cairo_move_to(cr, at, kBeamY - 12);
    cairo_line_to(cr, at, kBeamY + 12);
    cairo_stroke(cr);
    labels.mark({at - 1, kBeamY - 12, at + 1, kBeamY + 12});

    // The plot: the values' range with 0 in it, a margin above and below.
    double vmin = 0.0;
    double vmax = 0.0;
    for (const InfluencePoint& point : points) {
        vmin = std::min(vmin, point.value);
        vmax = std::max(vmax, point.value);
    }
    if (!(vmax - vmin > 0.0) || !std::isfinite(vmax - vmin)) {
        vmin = -1.0;
        vmax = 1.0;
    }
    const double pad = 0.12 * (vmax - vmin);
    vmin -= pad;
    vmax += pad;
    const bool down = line.value.quantity == kelvo::Quantity::deflection;
    auto py = [&](double v) {
        const double t = (v - vmin) / (vmax - vmin);
        return down ? kPlotTop + t * (kPlotBottom - kPlotTop)
                    : kPlotBottom - t * (kPlotBottom - kPlotTop);
    };
    const double perValue = (kPlotBottom - kPlotTop) / (vmax - vmin);
    plots.push_back({quantityName(line.value.quantity), py(0.0), down ? -perValue : perValue});
    const Box plot{kLeft, kPlotTop, kRight, kPlotBottom};
    colour(cr, kInk);
    labels.place(cr, "Value under a unit downward force" + unitOf(file, line.value.quantity), 12,
                 {{kLeft + 6, kPlotTop + 15, 0.0}}, plot);
    labels.place(cr, signNote(line.value.quantity), 11, {{kRight - 6, kPlotTop + 15, 1.0}}, plot);
    // The axis of values: ticks every round step, labelled on the left.
    drawValueAxis(cr, labels, plot, vmin, vmax, py, true);
    const double dashes[] = {3.0, 3.0};
    cairo_set_dash(cr, dashes, 2, 0.0);
    colour(cr, kGrid);
    for (const double s : supports) {
        cairo_move_to(cr, px(s), kBeamY + 34);
        cairo_line_to(cr, px(s), kPlotBottom);
        cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0.0);
    // The area under the line shaded, then the line. The two limits at the section share their
    // abscissa, so the line's jump there is drawn as a vertical stroke.
    cairo_move_to(cr, px(points.front().position), py(0.0));
    for (const InfluencePoint& point : points) {
        cairo_line_to(cr, px(point.position), py(point.value));
    }
    cairo_line_to(cr, px(points.back().position), py(0.0));
    cairo_close_path(cr);
    colour(cr, kLine, 0.18);
    cairo_fill(cr);
    colour(cr, kLine);
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, px(points.front().position), py(points.front().value));
    for (const InfluencePoint& point : points) {
        cairo_line_to(cr, px(point.position), py(point.value));
    }
    cairo_stroke(cr);
    colour(cr, kInk);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, kLeft, py(0.0));
    cairo_line_to(cr, kRight, py(0.0));
    cairo_stroke(cr);
    // The line's extremes, labelled on the side away from the axis.
    const auto [low, high] = std::minmax_element(
        points.begin(), points.end(),
        [](const InfluencePoint& a, const InfluencePoint& b) { return a.value < b.value; });
    for (const auto point : {high, low}) {
        const double v = point->value;
        if (v == 0.0) {
            continue;
        }
        const double x = px(point->position);
        const double y = py(v);
        const bool above = (v > 0.0) != down;
        const double near = above ? y - 6 : y + 14;
        const double far = above ? y + 14 : y - 6;
        labels.place(cr, readableNumber(v), 10,
                     {{x, near, 0.5},
                      {x + 5, near, 0.0},
                      {x - 5, near, 1.0},
                      {x + 6, y + 4, 0.0},
                      {x - 6, y + 4, 1.0},
                      {x, far, 0.5}},
                     plot);
    }
    // The axis along the beam: the supports' abscissas, from both ends inward.
    for (std::size_t k = 0; k < supports.size(); ++k) {
        const std::size_t i = k % 2 == 0 ? k / 2 : supports.size() - 1 - k / 2;
        labels.place(cr, readableNumber(supports[i]), 10,
                     {{px(supports[i]), kPlotBottom + 16, 0.5}}, page);
    }
    const std::string length = file.units.length.empty() ? "" : " (" + file.units.length + ")";
    labels.place(cr, "Position of the unit force along the beam" + length, 12,
                 {{(kLeft + kRight) / 2, kPlotBottom + 36, 0.5}}, page);
    if (!line.traffic) {
        return;
    }
    // The placements of the traffic's extremes: the axles over the beam (the largest extreme's
    // nearer the beam), their loads labelled where they find room, the lane load on the parts of
    // the line of the extreme's sign; below the axis, each placement in words.
    const Traffic& traffic = file.beam.traffic;
    const double from = traffic.stretch ? traffic.stretch->from : 0.0;
    const double to = traffic.stretch ? traffic.stretch->to : total;
    const struct {
        const TrafficExtreme* extreme;
        const char* name;
        Colour c;
        double tip;
    } rows[] = {{&line.extremes.max, "max", {0.8, 0.1, 0.1}, kBeamY - 6},
                {&line.extremes.min, "min", {0.1, 0.5, 0.2}, kBeamY - 46}};
    const Units& u = file.units;
    const kelvo::Quantity q = line.value.quantity;
    const std::string unit = q == kelvo::Quantity::deflection ? u.length
                             : q == kelvo::Quantity::supportMoment ||
                                     q == kelvo::Quantity::momentLeft ||
                                     q == kelvo::Quantity::momentRight
                                 ? momentUnit(u)
                                 : u.force;
    // The marks of both rows first, then the texts, which keep clear of them all.
    struct Labelled {
        double x, tail;
        std::string text;
        Colour c;
    };
    std::vector<Labelled> axleLabels;
    const std::string force = file.units.force.empty() ? "" : " " + file.units.force;
    for (const auto& row : rows) {
        const TrafficExtreme& x = *row.extreme;
        if (x.model < 0) {
            continue;
        }
        const double tail = row.tip - 26;
        const LoadModel& model = traffic.models[static_cast<std::size_t>(x.model)];
        if (model.lane > 0.0) {
            colour(cr, row.c, 0.3);
            for (const auto& [a, b] :
                 loadedParts(line.points, row.extreme == &line.extremes.max, from, to)) {
                cairo_rectangle(cr, px(a), row.tip - 6, px(b) - px(a), 6);
                cairo_fill(cr);
                labels.mark({px(a), row.tip - 6, px(b), row.tip});
            }
        }
        if (x.direction == 0 || !model.vehicle) {
            continue;
        }
        const std::vector<double> axles = axlePositions(x);
        colour(cr, row.c);
        cairo_set_line_width(cr, 1.4);
        for (std::size_t i = 0; i < axles.size(); ++i) {
            if (axles[i] < 0.0 || axles[i] > total) {
                continue;
            }
            const double ax = px(axles[i]);
            arrowDown(cr, ax, tail, row.tip);
            labels.mark({ax - 4, tail, ax + 4, row.tip});
            axleLabels.push_back(
                {ax, tail, readableNumber(model.vehicle->axles[i]) + force, row.c});
        }
    }
    double legend = kPlotBottom + 62;
    for (const auto& row : rows) {
        colour(cr, row.c);
        const std::string words =
            std::string(row.extreme == &line.extremes.max ? "maximum " : "minimum ") +
            placementCaption(file, *row.extreme, unit);
        labels.place(cr, fitted(cr, words, 11, kInfluenceWidth - 40.0), 11, {{20, legend, 0.0}},
                     page);
        legend += 18;
        if (row.extreme->model >= 0) {
            labels.place(cr, row.name, 10, {{kLeft - 12, row.tip - 10, 1.0}}, page);
        }
    }
    for (const Labelled& l : axleLabels) {
        colour(cr, l.c);
        labels.place(
            cr, l.text, 9,
            {{l.x, l.tail - 6, 0.5}, {l.x + 6, l.tail + 9, 0.0}, {l.x - 6, l.tail + 9, 1.0}},
            {kLeft - 40, 56, kInfluenceWidth, kBeamY});
    }
}

}  // namespace

Drawing influenceDrawing(const InfluenceLine& line, DrawingFormat format) {
    return drawing(format, kInfluenceWidth, kInfluenceHeight,
                   [&line](cairo_t* cr, LabelSpace& labels, std::vector<PlotAxis>& plots) {
                       drawLine(cr, labels, plots, line);
                   });
}

std::string influenceSvg(const InfluenceLine& line) {
    return influenceDrawing(line, DrawingFormat::svg).bytes;
}

std::string influencePng(const InfluenceLine& line) {
    return influenceDrawing(line, DrawingFormat::png).bytes;
}

}  // namespace kelvo::cli
