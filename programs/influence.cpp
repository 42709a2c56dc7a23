#include "influence.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <vector>

#include "drawing.h"

namespace kelvo::cli {
namespace {

std::string number(double v) {
    return fmt::format("{:.6g}", v + 0.0);
}

std::string numberText(double v) {
    return fmt::format("{}", v + 0.0);
}

// Global abscissae of supports 0..n.
std::vector<double> supportPositions(const Beam& beam) {
    std::vector<double> at(beam.spans.size() + 1, 0.0);
    std::transform_inclusive_scan(beam.spans.begin(), beam.spans.end(), at.begin() + 1,
                                  std::plus<>(), [](const Span& s) { return s.length; });
    return at;
}

// The unit of a value under a unit force: a moment has a length, a deflection a length per
// force, a reaction and a shear none.
std::string unitOf(const beamfile::BeamFile& file, Quantity q) {
    const std::string& L = file.units.length;
    const std::string& F = file.units.force;
    switch (q) {
        case Quantity::supportMoment:
        case Quantity::momentLeft:
        case Quantity::momentRight:
            return L.empty() ? "" : L + " per unit force";
        case Quantity::deflection:
            return L.empty() || F.empty() ? "" : L + "/" + F;
        default:
            return "per unit force";
    }
}

std::string describe(const ValueAt& v) {
    if (isSupportQuantity(v.quantity)) {
        return fmt::format("{} at support {}", quantityName(v.quantity), v.index);
    }
    return fmt::format("{} at x = {} of span {}", quantityName(v.quantity), numberText(v.x),
                       v.index);
}

// "left" and "right" for the limits at the value's own section, "at" for the force standing on
// the position.
const char* sideName(InfluenceSide side) {
    return side == InfluenceSide::left ? "left" : side == InfluenceSide::right ? "right" : "at";
}

const char* directionName(int direction) {
    return direction > 0 ? "first axle leading toward increasing x"
                         : "first axle leading toward decreasing x";
}

// The axles of a placement, as global abscissae.
std::vector<double> axlePositions(const TrafficExtreme& x) {
    std::vector<double> at(x.spacings.size() + 1, x.position);
    std::transform_inclusive_scan(
        x.spacings.begin(), x.spacings.end(), at.begin() + 1, std::plus<>(),
        [&x](double s) { return -x.direction * s; }, x.position);
    return at;
}

std::string placement(const InfluenceLine& line, const TrafficExtreme& x) {
    if (x.model < 0) {
        return "0 (no traffic makes it worse)";
    }
    const LoadModel& model = line.file.beam.traffic.models[static_cast<std::size_t>(x.model)];
    std::string s = fmt::format("{} under {}", number(x.value),
                                model.name.empty() ? fmt::format("model {}", x.model) : model.name);
    if (x.direction != 0) {
        s += fmt::format("; first axle at {}, {}", number(x.position), directionName(x.direction));
        if (!x.spacings.empty()) {
            std::string list;
            for (double sp : x.spacings) {
                list += (list.empty() ? "" : ", ") + number(sp);
            }
            s += "; spacings " + list;
        }
    }
    return s + fmt::format("; beside it {}", number(x.coexisting));
}

}  // namespace

ValueAt parseValue(const std::string& text) {
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    Quantity quantity{};
    bool known = false;
    for (int q = 1; q <= 7; ++q) {
        if (name == quantityName(static_cast<Quantity>(q))) {
            quantity = static_cast<Quantity>(q);
            known = true;
        }
    }
    auto syntax = [&] {
        return ValueSyntaxError(
            "the value \"" + text +
            "\" is not reaction:SUPPORT, support-moment:SUPPORT, or moment-left, moment-right, "
            "shear-left, shear-right or deflection:SPAN@X");
    };
    if (!known || colon == std::string::npos) {
        throw syntax();
    }
    const std::string rest = text.substr(colon + 1);
    const auto at = rest.find('@');
    if (isSupportQuantity(quantity) == (at != std::string::npos)) {
        throw syntax();
    }
    try {
        std::size_t used = 0;
        const std::string index = rest.substr(0, at);
        const int i = std::stoi(index, &used);
        if (used != index.size()) {
            throw syntax();
        }
        if (isSupportQuantity(quantity)) {
            return ValueAt::support(quantity, i);
        }
        const std::string where = rest.substr(at + 1);
        const double x = std::stod(where, &used);
        if (used != where.size()) {
            throw syntax();
        }
        return ValueAt::section(quantity, i, x);
    } catch (const std::logic_error&) {
        throw syntax();
    }
}

InfluenceLine influenceLine(const beamfile::BeamFile& file, const std::string& name, double step) {
    InfluenceLine line{file, name, parseValue(name), {}, false, {}};
    const Model model(file.beam);
    const std::vector<double> supports = supportPositions(file.beam);
    const double total = supports.back();
    if (step <= 0.0) {
        double shortest = total;
        for (const Span& s : file.beam.spans) {
            shortest = std::min(shortest, s.length);
        }
        step = shortest / 200.0;
    }
    std::vector<double> p;
    const auto count = static_cast<std::size_t>(std::floor(total / step));
    for (std::size_t i = 0; i <= count; ++i) {
        p.push_back(std::min(static_cast<double>(i) * step, total));
    }
    p.insert(p.end(), supports.begin(), supports.end());
    // The location is checked (InputError "value") before its section is placed.
    line.extremes = model.trafficExtremes(line.value);
    line.traffic = !file.beam.traffic.empty();
    line.points = model.influenceListing(line.value, p);
    return line;
}

std::string influenceText(const InfluenceLine& line) {
    std::string out = fmt::format("Kelvo influence line: {}\n", line.file.title);
    out += fmt::format("Value: {} ({}), under a unit downward force at position p\n",
                       describe(line.value), unitOf(line.file, line.value.quantity));
    if (line.traffic) {
        out += "Under the beam's traffic:\n";
        out += "  maximum " + placement(line, line.extremes.max) + "\n";
        out += "  minimum " + placement(line, line.extremes.min) + "\n";
    }
    out += fmt::format("\n{:>18} {:>16}\n", "p", "value");
    for (const InfluencePoint& point : line.points) {
        const char* limit = point.side == InfluenceSide::left    ? "  force coming from the left"
                            : point.side == InfluenceSide::right ? "  force coming from the right"
                                                                 : "";
        out += fmt::format("{:>18} {:>16}{}\n", fmt::format("{:.10g}", point.position + 0.0),
                           number(point.value), limit);
    }
    return out;
}

std::string influenceCsv(const InfluenceLine& line) {
    std::string out = "position,value,side\n";
    for (const InfluencePoint& point : line.points) {
        out += numberText(point.position) + "," + numberText(point.value) + "," +
               sideName(point.side) + "\n";
    }
    return out;
}

std::string influenceJson(const InfluenceLine& line) {
    using Json = nlohmann::ordered_json;
    Json out;
    out["value"] = {{"quantity", quantityName(line.value.quantity)}};
    if (isSupportQuantity(line.value.quantity)) {
        out["value"]["support"] = line.value.index;
    } else {
        out["value"]["span"] = line.value.index;
        out["value"]["x"] = line.value.x;
    }
    out["positions"] = Json::array();
    out["values"] = Json::array();
    out["sides"] = Json::array();
    for (const InfluencePoint& point : line.points) {
        out["positions"].push_back(point.position);
        out["values"].push_back(point.value);
        out["sides"].push_back(sideName(point.side));
    }
    if (line.traffic) {
        auto extreme = [&](const TrafficExtreme& x) {
            Json e = {{"value", x.value}, {"coexisting", x.coexisting}};
            if (x.model >= 0) {
                e["model"] = line.file.beam.traffic.models[static_cast<std::size_t>(x.model)].name;
            }
            if (x.direction != 0) {
                e["position"] = x.position;
                e["direction"] = x.direction;
                e["spacings"] = x.spacings;
                e["axles"] = axlePositions(x);
            }
            return e;
        };
        out["traffic"] = {{"max", extreme(line.extremes.max)}, {"min", extreme(line.extremes.min)}};
    }
    return out.dump(2) + "\n";
}

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 560;
constexpr double kLeft = 70.0;
constexpr double kRight = 1160.0;
constexpr double kBeamY = 110.0;
constexpr double kAxisY = 340.0;
constexpr double kHalf = 150.0;  // pixels of the largest magnitude

void drawLine(cairo_t* cr, const InfluenceLine& line) {
    const std::vector<double> supports = supportPositions(line.file.beam);
    const double total = supports.back();
    auto px = [&](double p) { return kLeft + (kRight - kLeft) * p / total; };
    const std::vector<InfluencePoint>& points = line.points;
    double largest = 0.0;
    for (const InfluencePoint& point : points) {
        largest = std::max(largest, std::fabs(point.value));
    }
    // Downward values (a sagging moment, a downward deflection, an upward reaction) are drawn
    // below the axis, as the beam's own diagrams draw them.
    auto py = [&](double v) { return kAxisY + (largest > 0.0 ? kHalf * v / largest : 0.0); };
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, kLeft, 28, "Influence line of " + describe(line.value), 16);
    if (!line.file.title.empty()) {
        text(cr, kLeft, 48, line.file.title, 12);
    }
    // The beam and its supports.
    cairo_set_line_width(cr, 3.0);
    cairo_move_to(cr, px(0), kBeamY);
    cairo_line_to(cr, px(total), kBeamY);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.2);
    for (std::size_t j = 0; j < supports.size(); ++j) {
        const double x = px(supports[j]);
        cairo_move_to(cr, x, kBeamY + 2);
        cairo_line_to(cr, x - 8, kBeamY + 16);
        cairo_line_to(cr, x + 8, kBeamY + 16);
        cairo_close_path(cr);
        cairo_stroke(cr);
        text(cr, x, kBeamY + 30, std::to_string(j), 10, 0.5);
        cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, 0.6);
        cairo_move_to(cr, x, kBeamY + 34);
        cairo_line_to(cr, x, kAxisY + kHalf + 10);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    }
    // The section: the value's support, or the abscissa of the line's two limits.
    const auto limit = std::find_if(points.begin(), points.end(), [](const InfluencePoint& point) {
        return point.side == InfluenceSide::left;
    });
    const double at =
        px(limit != points.end() ? limit->position
                                 : supports[static_cast<std::size_t>(line.value.index)]);
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_move_to(cr, at, kBeamY - 12);
    cairo_line_to(cr, at, kBeamY + 12);
    cairo_stroke(cr);
    // The axis and the line, its areas shaded.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, px(0), kAxisY);
    cairo_line_to(cr, px(total), kAxisY);
    cairo_stroke(cr);
    // The two limits at the section share their abscissa, so the line's jump there is drawn as
    // a vertical stroke.
    cairo_move_to(cr, px(points.front().position), kAxisY);
    for (const InfluencePoint& point : points) {
        cairo_line_to(cr, px(point.position), py(point.value));
    }
    cairo_line_to(cr, px(points.back().position), kAxisY);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 0.18);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, px(points.front().position), py(points.front().value));
    for (const InfluencePoint& point : points) {
        cairo_line_to(cr, px(point.position), py(point.value));
    }
    cairo_stroke(cr);
    const auto [low, high] = std::minmax_element(
        points.begin(), points.end(),
        [](const InfluencePoint& a, const InfluencePoint& b) { return a.value < b.value; });
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    for (const auto point : {low, high}) {
        const double v = point->value;
        text(cr, px(point->position), py(v) + (v >= 0.0 ? 14 : -6), number(v), 10, 0.5);
    }
    // The placements of the traffic's extremes: the axles over the beam, the larger one red.
    if (!line.traffic) {
        return;
    }
    const struct {
        const TrafficExtreme* extreme;
        const char* name;
        double r, g, b, y;
    } marks[] = {{&line.extremes.max, "maximum", 0.8, 0.1, 0.1, kBeamY - 16},
                 {&line.extremes.min, "minimum", 0.1, 0.5, 0.2, kBeamY - 48}};
    double legend = kHeight - 34;
    for (const auto& m : marks) {
        const TrafficExtreme& x = *m.extreme;
        cairo_set_source_rgb(cr, m.r, m.g, m.b);
        text(cr, kLeft, legend, std::string(m.name) + " " + placement(line, x), 11);
        legend += 16;
        if (x.direction == 0) {
            continue;
        }
        const std::vector<double> axles = axlePositions(x);
        const Vehicle& vehicle =
            *line.file.beam.traffic.models[static_cast<std::size_t>(x.model)].vehicle;
        double labelled = -1e9;  // where the last load label was written
        for (std::size_t i = 0; i < axles.size(); ++i) {
            if (axles[i] < 0.0 || axles[i] > total) {
                continue;
            }
            const double ax = px(axles[i]);
            cairo_move_to(cr, ax, m.y - 22);
            cairo_line_to(cr, ax, m.y - 4);
            cairo_stroke(cr);
            cairo_move_to(cr, ax, m.y);
            cairo_line_to(cr, ax - 4, m.y - 7);
            cairo_line_to(cr, ax + 4, m.y - 7);
            cairo_close_path(cr);
            cairo_fill(cr);
            if (std::fabs(ax - labelled) > 28.0) {
                text(cr, ax + 3, m.y - 24, number(vehicle.axles[i]), 9);
                labelled = ax;
            }
        }
    }
}

}  // namespace

std::string influenceSvg(const InfluenceLine& line) {
    return drawingSvg(kWidth, kHeight, [&line](cairo_t* cr) { drawLine(cr, line); });
}

std::string influencePng(const InfluenceLine& line) {
    return drawingPng(kWidth, kHeight, [&line](cairo_t* cr) { drawLine(cr, line); });
}

}  // namespace kelvo::cli
