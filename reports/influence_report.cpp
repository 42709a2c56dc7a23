/*
 * Turns one computed influence line into a text, CSV or JSON listing, with influenceReport
 * choosing the writer. Text rounds for reading, while CSV and JSON keep enough digits to read back
 * the same doubles. Text and JSON add the two traffic extremes when the line is marked as having
 * traffic; CSV holds the points alone. For JSON, loadedParts scans the same points to find where a
 * lane load lies, so their ascending order matters. The functions share no state: each works from
 * the line it is given.
 */
#include "reports/influence_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <vector>

#include "reports/noise.h"
#include "reports/traffic_report.h"

namespace kelvo::reports {
namespace {

// The shortest decimal form that reads back as the same double; adding 0.0 turns -0 into 0.
std::string numberText(double v) {
    return fmt::format("{}", v + 0.0);
}

// The unit of a value under a unit force: a moment has a length, a deflection a length per
// force, a reaction and a shear none.
std::string unitOf(const beamfile::BeamFile& file, kelvo::Quantity q) {
    const std::string& L = file.units.length;
    const std::string& F = file.units.force;
    switch (q) {
        case kelvo::Quantity::supportMoment:
        case kelvo::Quantity::momentLeft:
        case kelvo::Quantity::momentRight:
            return L.empty() ? "" : L + " per unit force";
        case kelvo::Quantity::deflection:
            return L.empty() || F.empty() ? "" : L + "/" + F;
        default:
            return "per unit force";
    }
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

}  // namespace

// Six significant digits, so 12.3456789 gives 12.3457; adding 0.0 keeps a negative zero from
// printing as "-0".
std::string influenceNumber(double v) {
    return fmt::format("{:.6g}", v + 0.0);
}

// Global abscissae of supports 0..n.
std::vector<double> supportAbscissae(const Beam& beam) {
    std::vector<double> at(beam.spans.size() + 1, 0.0);
    // The running sum is written from the second entry on, so entry 0 stays at 0: spans of 4 and 5
    // give 0, 4, 9.
    std::transform_inclusive_scan(beam.spans.begin(), beam.spans.end(), at.begin() + 1,
                                  std::plus<>(), [](const Span& s) { return s.length; });
    return at;
}

// The index is a support's number for a support quantity and a span's number otherwise; only the
// latter has an abscissa to show.
std::string describeValue(const ValueAt& v) {
    if (isSupportQuantity(v.quantity)) {
        return fmt::format("{} at support {}", quantityName(v.quantity), v.index);
    }
    return fmt::format("{} at x = {} of span {}", quantityName(v.quantity), numberText(v.x),
                       v.index);
}

// The axles of a placement, as global abscissae.
std::vector<double> axlePositions(const TrafficExtreme& x) {
    std::vector<double> at(x.spacings.size() + 1, x.position);
    // Entry 0 keeps the first axle's position, and each spacing then steps away from the direction
    // of travel. With the first axle at 10 and spacings 2 and 3, direction 1 gives 10, 8, 5 and
    // direction -1 gives 10, 12, 15.
    std::transform_inclusive_scan(
        x.spacings.begin(), x.spacings.end(), at.begin() + 1, std::plus<>(),
        [&x](double s) { return -x.direction * s; }, x.position);
    return at;
}

// A negative model index means that no load model gives this extreme, so it must be tested before
// the model's name is looked up.
std::string placementText(const InfluenceLine& line, const TrafficExtreme& x) {
    if (x.model < 0) {
        return "0 (no traffic makes it worse)";
    }
    std::string s = fmt::format("{} under {}", influenceNumber(x.value),
                                loadModelName(line.file.beam.traffic, x.model));
    // Direction 0 marks a placement without axles to locate; influenceJson leaves out its axles by
    // the same test.
    if (x.direction != 0) {
        s += fmt::format("; first axle at {}, {}", influenceNumber(x.position),
                         directionName(x.direction));
        if (!x.spacings.empty()) {
            std::string list;
            for (double sp : x.spacings) {
                list += (list.empty() ? "" : ", ") + influenceNumber(sp);
            }
            s += "; spacings " + list;
        }
    }
    return s + fmt::format("; beside it {}", influenceNumber(x.coexisting));
}

std::string influenceText(const InfluenceLine& line) {
    std::string out = fmt::format("Kelvo influence line: {}\n", line.file.title);
    // A file that names no units gives a moment's and a deflection's line no unit to show.
    const std::string unit = unitOf(line.file, line.value.quantity);
    out += fmt::format("Value: {}{}, under a unit downward force at position p\n",
                       describeValue(line.value), unit.empty() ? "" : " (" + unit + ")");
    if (line.traffic) {
        out += "Under the beam's traffic:\n";
        out += "  maximum " + placementText(line, line.extremes.max) + "\n";
        out += "  minimum " + placementText(line, line.extremes.min) + "\n";
    }
    out += fmt::format("\n{:>18} {:>16}\n", "p", "value");
    for (const InfluencePoint& point : line.points) {
        const char* limit = point.side == InfluenceSide::left    ? "  force coming from the left"
                            : point.side == InfluenceSide::right ? "  force coming from the right"
                                                                 : "";
        // Positions get ten digits against six for values, so that close abscissae stay distinct.
        // The number is formatted first and then padded as a string.
        out += fmt::format("{:>18} {:>16}{}\n", fmt::format("{:.10g}", point.position + 0.0),
                           influenceNumber(point.value), limit);
    }
    return out;
}

// No field needs csvField here: each is a number or one of three fixed words.
std::string influenceCsv(const InfluenceLine& line) {
    std::string out = "position,value,side\n";
    for (const InfluencePoint& point : line.points) {
        out += numberText(point.position) + "," + numberText(point.value) + "," +
               sideName(point.side) + "\n";
    }
    return out;
}

std::vector<std::pair<double, double>> loadedParts(const std::vector<InfluencePoint>& line,
                                                   bool positive,
                                                   double from,
                                                   double to) {
    // The scale comes from the whole line, points outside [from, to] included, so what counts as
    // zero does not depend on the range asked for.
    NoiseScale scale;
    for (const InfluencePoint& point : line) {
        scale.add(point.value);
    }
    std::vector<std::pair<double, double>> parts;
    bool open = false;
    // Where the run of points at 0 that follows the last point of a sign began (NaN when the
    // last point has a sign): a part ends where that run begins, and the next one starts where
    // it ends, so a zero between two parts of one sign joins them and a stretch at 0 loads
    // nothing.
    double zeroFrom = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < line.size(); ++i) {
        const InfluencePoint& point = line[i];
        // Leaving the range closes an open part, at the start of a pending run of zeros or else at
        // the limit: with `to` at 10 and points at 9 and 11, it ends at 10.
        if (point.position < from || point.position > to) {
            if (open) {
                parts.back().second =
                    std::isnan(zeroFrom) ? std::clamp(point.position, from, to) : zeroFrom;
                open = false;
            }
            continue;
        }
        // A zero only records where its run began and leaves `open` alone; the next point with a
        // sign decides whether the part goes on.
        if (isNoise(point.value, scale.value())) {
            if (std::isnan(zeroFrom)) {
                zeroFrom = point.position;
            }
            continue;
        }
        const bool loaded = positive ? point.value > 0.0 : point.value < 0.0;
        // Only a change of state moves a boundary; further points of the same state just clear the
        // zero run below.
        if (loaded != open) {
            double x = point.position;
            if (!loaded && !std::isnan(zeroFrom)) {
                x = zeroFrom;
            } else if (i > 0 && line[i - 1].position < point.position &&
                       line[i - 1].position >= from) {
                const InfluencePoint& before = line[i - 1];
                // Linear crossing between two points of opposite sign: 3 at position 2 and -1 at
                // position 3 give t = 3 / 4 and x = 2.75. After a zero, t = 0 starts the part at
                // that zero. Two points at one position, as at a jump, skip this step, so x is
                // that position and nothing is divided by a zero step.
                const double t = isNoise(before.value, scale.value())
                                     ? 0.0
                                     : before.value / (before.value - point.value);
                x = before.position + t * (point.position - before.position);
            }
            if (loaded) {
                // The end is provisional until the part is closed, by a later point or after the
                // loop.
                parts.emplace_back(x, x);
            } else {
                parts.back().second = x;
            }
            open = loaded;
        }
        zeroFrom = std::numeric_limits<double>::quiet_NaN();
    }
    // An open part implies at least one point, so line.back() exists here.
    if (open) {
        parts.back().second = std::isnan(zeroFrom) ? std::min(to, line.back().position) : zeroFrom;
    }
    return parts;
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
        const Traffic& traffic = line.file.beam.traffic;
        // Without a stretch of its own, the traffic may stand on the whole beam, from 0 to the
        // last support.
        const double from = traffic.stretch ? traffic.stretch->from : 0.0;
        const double to =
            traffic.stretch ? traffic.stretch->to : supportAbscissae(line.file.beam).back();
        // Must be given the members of line.extremes themselves: the sign to load is chosen below
        // by comparing addresses, and a copy of the maximum would be taken for the minimum.
        auto extreme = [&](const TrafficExtreme& x) {
            Json e = placementJson(traffic, x);
            if (x.direction != 0) {
                e["axles"] = axlePositions(x);
            }
            // Where the model's lane load lies for this extreme, from the listed points.
            if (x.model >= 0 && traffic.models[static_cast<std::size_t>(x.model)].lane > 0.0) {
                // Each part becomes a [start, end] pair; the array stays empty when the line never
                // has the wanted sign in the range.
                Json parts = Json::array();
                for (const auto& [a, b] :
                     loadedParts(line.points, &x == &line.extremes.max, from, to)) {
                    parts.push_back({a, b});
                }
                e["loaded"] = parts;
            }
            return e;
        };
        out["traffic"] = {{"max", extreme(line.extremes.max)}, {"min", extreme(line.extremes.min)}};
    }
    return out.dump(2) + "\n";
}

std::string influenceReport(const InfluenceLine& line, ReportFormat format) {
    switch (format) {
        case ReportFormat::json:
            return influenceJson(line);
        case ReportFormat::csv:
            return influenceCsv(line);
        case ReportFormat::text:
            break;
    }
    // Text leaves the switch by its break, so this return also covers a value that matches no
    // case.
    return influenceText(line);
}

}  // namespace kelvo::reports
