// Envelopes under traffic: each vehicle arrangement driven across a station in both directions
// with its extremes found exactly, the lane load on the exact positive and negative areas of each
// line, and the load models compared.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "model/traffic/cubic.h"
#include "model/traffic/traffic.h"

namespace kelvo::traffic {
namespace {

// Relative size of rounding in a traverse's sums.
constexpr double kNoise = 1e-12;

// An extreme found so far, with the arrangement that gives it (an index, decoded at the end).
struct Candidate {
    double value = 0.0;
    double coexisting = 0.0;
    double position = 0.0;
    int direction = 0;
    std::size_t arrangement = 0;
};

struct LineExtremes {
    Candidate min;
    Candidate max;
};

// The lane load's extremes of each line: the integrals of its negative and positive parts, and of
// the partner line over the same parts, per unit intensity.
std::vector<LineExtremes> laneAreas(const Station& station, std::span<const std::size_t> partner) {
    const std::size_t lines = station.lines.size();
    std::vector<LineExtremes> areas(lines);
    for (std::size_t j = 0; j + 1 < station.breaks.size(); ++j) {
        const double h = station.breaks[j + 1] - station.breaks[j];
        for (std::size_t l = 0; l < lines; ++l) {
            const Cubic& c = station.cubic[j * lines + l];
            const Cubic& other = station.cubic[j * lines + partner[l]];
            const Points zeros = signChanges(c);
            double u0 = 0.0;
            for (std::size_t z = 0; z <= zeros.count; ++z) {
                const double u1 = z < zeros.count ? zeros.u[z] : 1.0;
                if (u1 <= u0) {
                    continue;
                }
                const double area = h * integralOf(c, u0, u1);
                const double with = h * integralOf(other, u0, u1);
                // The sign of the stretch is that of its middle: at its ends the line is zero.
                const double middle = valueOf(c, 0.5 * (u0 + u1));
                if (middle > 0.0) {
                    areas[l].max.value += area;
                    areas[l].max.coexisting += with;
                } else if (middle < 0.0) {
                    areas[l].min.value += area;
                    areas[l].min.coexisting += with;
                }
                u0 = u1;
            }
        }
    }
    return areas;
}

// What a traverse works in, kept from one to the next.
struct Scratch {
    std::vector<Cubic> total;        // per line
    std::vector<std::size_t> next;   // per axle
    std::vector<std::size_t> piece;  // per axle
    std::vector<char> formed;        // per line
    std::vector<double> atEnd;       // per line
};

// Drives the axles (loads, offsets behind the first axle) across the station with the first
// axle leading in `direction`, and keeps in `best` every strictly more severe extreme.
// Between consecutive positions where an axle crosses a break, every axle stays on one piece and
// each line's total is a cubic in the position: its extremes there lie at the two ends (as limits
// from inside) or where it is stationary.
void traverse(const Station& station,
              std::span<const std::size_t> partner,
              std::span<const double> loads,
              std::span<const double> offsets,
              int direction,
              std::size_t arrangement,
              std::vector<LineExtremes>& best,
              Scratch& scratch) {
    std::vector<Cubic>& total = scratch.total;
    std::vector<std::size_t>& next = scratch.next;
    std::vector<std::size_t>& piece = scratch.piece;
    std::vector<char>& formed = scratch.formed;
    const std::size_t lines = station.lines.size();
    const std::vector<double>& breaks = station.breaks;
    const double from = breaks.front();
    const double to = breaks.back();
    const double d = direction;
    // An axle standing exactly on the first or last point of the stretch: there a line may take
    // a value that no limit from inside gives (a section on that point), so the totals are formed
    // from the station's values at that point.
    // Every line's total is summed axle by axle, each axle's place found once for all lines.
    std::vector<double>& atEnd = scratch.atEnd;
    atEnd.resize(lines);
    for (std::size_t i = 0; i < loads.size(); ++i) {
        for (std::size_t end = 0; end < 2; ++end) {
            const double t = (end == 0 ? from : to) + d * offsets[i];
            std::fill(atEnd.begin(), atEnd.end(), 0.0);
            for (std::size_t k = 0; k < loads.size(); ++k) {
                if (k == i) {
                    for (std::size_t l = 0; l < lines; ++l) {
                        atEnd[l] += loads[k] * station.ends[l][end];
                    }
                } else {
                    const Station::Place at = station.place(t - d * offsets[k]);
                    for (std::size_t l = 0; l < lines; ++l) {
                        atEnd[l] += loads[k] * station.value(l, at);
                    }
                }
            }
            for (std::size_t l = 0; l < lines; ++l) {
                const double v = atEnd[l];
                LineExtremes& b = best[l];
                if (v > b.max.value) {
                    b.max = {v, atEnd[partner[l]], t, direction, arrangement};
                }
                if (v < b.min.value) {
                    b.min = {v, atEnd[partner[l]], t, direction, arrangement};
                }
            }
        }
    }
    total.resize(lines);
    const std::size_t axles = loads.size();
    const std::size_t last = breaks.size() - 1;
    // Axle i crosses break j at t = breaks[j] + d * offsets[i]; next[i] is the next break it
    // crosses, and between breaks next[i] - 1 and next[i] it stands on piece next[i] - 1. The
    // crossings of all axles are taken in order of t, so every interval between two of them
    // has each axle on one piece (or beyond the stretch).
    next.assign(axles, 0);
    piece.assign(axles, std::string::npos);
    formed.assign(lines, 0);
    auto nextCrossing = [&] {
        double t = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < axles; ++i) {
            if (next[i] <= last) {
                t = std::min(t, breaks[next[i]] + d * offsets[i]);
            }
        }
        return t;
    };
    double e = nextCrossing();
    while (std::isfinite(e)) {
        for (std::size_t i = 0; i < axles; ++i) {
            if (next[i] <= last && breaks[next[i]] + d * offsets[i] == e) {
                piece[i] = next[i] < last && loads[i] != 0.0 ? next[i] : std::string::npos;
                ++next[i];
            }
        }
        const double end = nextCrossing();
        if (!std::isfinite(end)) {
            break;
        }
        const double w = end - e;
        const double start = e;
        e = end;
        if (std::all_of(piece.begin(), piece.end(),
                        [](std::size_t j) { return j == std::string::npos; })) {
            continue;
        }
        // The total of line l as a cubic in s = (t - e) / w: each axle's piece with u = alpha +
        // beta s.
        auto form = [&](std::size_t l) {
            if (formed[l]) {
                return;
            }
            formed[l] = 1;
            Cubic& t = total[l];
            t = Cubic{};
            for (std::size_t i = 0; i < loads.size(); ++i) {
                if (piece[i] == std::string::npos) {
                    continue;
                }
                const std::size_t j = piece[i];
                const double a = breaks[j];
                const double h = breaks[j + 1] - a;
                const double alpha = (start - d * offsets[i] - a) / h;
                const double beta = w / h;
                const double beta2 = beta * beta;
                const double P = loads[i];
                const Cubic& c = station.cubic[j * lines + l];
                t[0] += P * valueOf(c, alpha);
                t[1] += P * (((3.0 * c[3] * alpha + 2.0 * c[2]) * alpha + c[1]) * beta);
                t[2] += P * ((3.0 * c[3] * alpha + c[2]) * beta2);
                t[3] += P * (c[3] * beta2 * beta);
            }
        };
        std::fill(formed.begin(), formed.end(), 0);
        for (std::size_t l = 0; l < lines; ++l) {
            LineExtremes& b = best[l];
            // Each axle's line lies within its piece's range: an interval whose total cannot
            // pass the extremes so far is skipped before its cubic is formed.
            double below = 0.0;
            double above = 0.0;
            for (std::size_t i = 0; i < loads.size(); ++i) {
                if (piece[i] != std::string::npos) {
                    const std::array<double, 2>& r = station.range[piece[i] * lines + l];
                    below += loads[i] * r[0];
                    above += loads[i] * r[1];
                }
            }
            if (above <= b.max.value && below >= b.min.value) {
                continue;
            }
            form(l);
            const Cubic& t = total[l];
            // On [0, 1] the cubic lies between t0 plus its negative and its positive
            // coefficients.
            const double up =
                t[0] + std::max(t[1], 0.0) + std::max(t[2], 0.0) + std::max(t[3], 0.0);
            const double down =
                t[0] + std::min(t[1], 0.0) + std::min(t[2], 0.0) + std::min(t[3], 0.0);
            if (up <= b.max.value && down >= b.min.value) {
                continue;
            }
            form(partner[l]);
            const Cubic& other = total[partner[l]];
            auto consider = [&](double s) {
                const double v = valueOf(t, s);
                if (v > b.max.value) {
                    b.max = {v, valueOf(other, s), start + s * w, direction, arrangement};
                }
                if (v < b.min.value) {
                    b.min = {v, valueOf(other, s), start + s * w, direction, arrangement};
                }
            };
            consider(0.0);
            const Points stationary = stationaryPoints(t);
            for (std::size_t r = 0; r < stationary.count; ++r) {
                consider(stationary.u[r]);
            }
            consider(1.0);
        }
    }
}

TrafficExtreme extremeOf(const Candidate& vehicle,
                         const Candidate& lane,
                         int model,
                         const std::vector<std::vector<double>>& arrangements) {
    TrafficExtreme x;
    x.value = vehicle.value + lane.value;
    x.coexisting = vehicle.coexisting + lane.coexisting;
    x.model = model;
    if (vehicle.direction != 0) {
        x.position = vehicle.position;
        x.direction = vehicle.direction;
        x.spacings = arrangements[vehicle.arrangement];
    }
    return x;
}

}  // namespace

std::vector<TrafficBound> stationEnvelope(const Station& station,
                                          std::span<const std::size_t> partner,
                                          const Traffic& traffic,
                                          double defaultStep) {
    const std::size_t lines = station.lines.size();
    std::vector<TrafficBound> bounds(lines);
    std::vector<LineExtremes> lane;
    if (std::any_of(traffic.models.begin(), traffic.models.end(),
                    [](const LoadModel& m) { return m.lane > 0.0; })) {
        lane = laneAreas(station, partner);
    }
    Scratch scratch;
    std::vector<double> offsets;
    // The scale of each line: its largest magnitude, and at least what a unit force makes of
    // its quantity on a beam of the stretch's length (1 for a shear or a reaction, a quarter of
    // the length for a moment), since the responses are formed at the beam's scale. A model's
    // extreme below kNoise times that and the model's whole load is rounding, not an effect: a
    // value that no placement makes worse than 0 is 0, with no placement.
    const double stretch = station.breaks.back() - station.breaks.front();
    std::vector<double> lineScale(lines, 0.0);
    for (std::size_t l = 0; l < lines; ++l) {
        const Quantity q = station.lines[l].quantity;
        const bool moment =
            q == Quantity::supportMoment || q == Quantity::momentLeft || q == Quantity::momentRight;
        lineScale[l] = q == Quantity::deflection ? 0.0 : moment ? 0.25 * stretch : 1.0;
    }
    for (std::size_t k = 0; k < station.range.size(); ++k) {
        lineScale[k % lines] = std::max(
            {lineScale[k % lines], std::fabs(station.range[k][0]), std::fabs(station.range[k][1])});
    }
    for (std::size_t m = 0; m < traffic.models.size(); ++m) {
        const LoadModel& model = traffic.models[m];
        double load = model.lane * stretch;
        if (model.vehicle) {
            load += std::accumulate(model.vehicle->axles.begin(), model.vehicle->axles.end(), 0.0);
        }
        std::vector<LineExtremes> vehicle(lines);
        std::vector<std::vector<double>> arrangements;
        if (model.vehicle) {
            arrangements = spacingArrangements(*model.vehicle, defaultStep);
            for (std::size_t a = 0; a < arrangements.size(); ++a) {
                offsets.assign(arrangements[a].size() + 1, 0.0);
                std::partial_sum(arrangements[a].begin(), arrangements[a].end(),
                                 offsets.begin() + 1);
                for (int direction : {+1, -1}) {
                    traverse(station, partner, model.vehicle->axles, offsets, direction, a, vehicle,
                             scratch);
                }
            }
        }
        for (std::size_t l = 0; l < lines; ++l) {
            Candidate laneMin;
            Candidate laneMax;
            if (model.lane > 0.0) {
                laneMin = {model.lane * lane[l].min.value, model.lane * lane[l].min.coexisting};
                laneMax = {model.lane * lane[l].max.value, model.lane * lane[l].max.coexisting};
            }
            const int index = static_cast<int>(m);
            const double noise = kNoise * lineScale[l] * load;
            const double high = vehicle[l].max.value + laneMax.value;
            const double low = vehicle[l].min.value + laneMin.value;
            if (high > noise && high > bounds[l].max.value) {
                bounds[l].max = extremeOf(vehicle[l].max, laneMax, index, arrangements);
            }
            if (low < -noise && low < bounds[l].min.value) {
                bounds[l].min = extremeOf(vehicle[l].min, laneMin, index, arrangements);
            }
        }
    }
    return bounds;
}

TrafficEnvelopes trafficEnvelopes(const UnitForceResponse& response,
                                  const Traffic& traffic,
                                  int sections) {
    const Geometry& geometry = response.geometry();
    if (sections < 1) {
        throw InputError("sections", "at least one interval per span");
    }
    checkTraffic(geometry, traffic);
    const int n = geometry.spans();
    const auto N = static_cast<std::size_t>(sections);
    TrafficEnvelopes envelopes;
    envelopes.sections = sections;
    envelopes.supports.resize(static_cast<std::size_t>(n) + 1);
    // The stations: supports 0..n (reaction, moment), then the sections of each span (moment,
    // shear, deflection); the partner of each line is the value reported beside its extremes.
    std::vector<std::vector<ValueAt>> stationLines;
    for (int j = 0; j <= n; ++j) {
        stationLines.push_back({ValueAt::support(Quantity::reaction, j),
                                ValueAt::support(Quantity::supportMoment, j)});
    }
    for (int s = 1; s <= n; ++s) {
        TrafficSpan span;
        span.span = s;
        span.length = geometry.lengths[static_cast<std::size_t>(s - 1)];
        for (std::size_t i = 0; i <= N; ++i) {
            const double x = i == N ? span.length : static_cast<double>(i) * span.length / sections;
            span.sections.push_back({x, {}, {}, {}});
            stationLines.push_back({ValueAt::section(Quantity::momentRight, s, x),
                                    ValueAt::section(Quantity::shearRight, s, x),
                                    ValueAt::section(Quantity::deflection, s, x)});
        }
        envelopes.spans.push_back(std::move(span));
    }
    if (traffic.empty()) {
        return envelopes;
    }
    const double step = traffic.step.value_or(geometry.shortest() / 200.0);
    // The work: every axle of every arrangement crosses every break of every station, both ways.
    const double perStation = std::accumulate(
        traffic.models.begin(), traffic.models.end(), 0.0,
        [step](double sum, const LoadModel& model) {
            return model.vehicle ? sum + 2.0 * static_cast<double>(model.vehicle->axles.size()) *
                                             arrangementCount(*model.vehicle, step)
                                 : sum;
        });
    const double crossings = perStation * static_cast<double>(stationLines.size()) * (n + 3.0);
    if (crossings > kMaxCrossings) {
        throw InputError("traffic",
                         "the traverses would take about " + countText(crossings) +
                             " crossings of an axle over a break, more than 1e10 (hours of work): "
                             "ask for fewer sections or a coarser spacing step");
    }
    // The stations are fitted and traversed a batch at a time: a station holds a cubic per piece
    // and line, so the memory of a batch grows with its size times the spans.
    constexpr std::size_t kBatch = 256;
    static constexpr std::size_t kSupportPartner[] = {1, 0};
    static constexpr std::size_t kSectionPartner[] = {1, 0, 0};
    const std::size_t supports = static_cast<std::size_t>(n) + 1;
    const Stretch stretch = stretchOf(geometry, traffic);
    for (std::size_t first = 0; first < stationLines.size(); first += kBatch) {
        const std::size_t count = std::min(kBatch, stationLines.size() - first);
        const std::vector<Station> stations =
            buildStations(response, std::span(stationLines).subspan(first, count), stretch);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = first + i;
            if (k < supports) {
                const std::vector<TrafficBound> b =
                    stationEnvelope(stations[i], kSupportPartner, traffic, step);
                envelopes.supports[k] = {b[0], b[1]};
            } else {
                const std::vector<TrafficBound> b =
                    stationEnvelope(stations[i], kSectionPartner, traffic, step);
                const std::size_t at = k - supports;
                TrafficSection& section = envelopes.spans[at / (N + 1)].sections[at % (N + 1)];
                section.moment = b[0];
                section.shear = b[1];
                section.deflection = b[2];
            }
        }
    }
    return envelopes;
}

TrafficBound trafficExtremes(const UnitForceResponse& response,
                             const Traffic& traffic,
                             const ValueAt& value) {
    const Geometry& geometry = response.geometry();
    checkLocation(geometry, value, "value");
    checkTraffic(geometry, traffic);
    if (traffic.empty()) {
        return {};
    }
    ValueAt partner = value;
    switch (value.quantity) {
        case Quantity::reaction:
            partner.quantity = Quantity::supportMoment;
            break;
        case Quantity::supportMoment:
            partner.quantity = Quantity::reaction;
            break;
        case Quantity::momentLeft:
            partner.quantity = Quantity::shearLeft;
            break;
        case Quantity::momentRight:
            partner.quantity = Quantity::shearRight;
            break;
        case Quantity::shearLeft:
        case Quantity::deflection:
            partner.quantity = Quantity::momentLeft;
            break;
        case Quantity::shearRight:
            partner.quantity = Quantity::momentRight;
            break;
    }
    const std::vector<std::vector<ValueAt>> lines{{value, partner}};
    const std::vector<Station> stations =
        buildStations(response, lines, stretchOf(geometry, traffic));
    static constexpr std::size_t kPartner[] = {1, 0};
    return stationEnvelope(stations[0], kPartner, traffic,
                           traffic.step.value_or(geometry.shortest() / 200.0))[0];
}

TrafficSection sectionEnvelope(const UnitForceResponse& response,
                               const Traffic& traffic,
                               int span,
                               double x) {
    const std::vector<std::vector<ValueAt>> lines{
        {ValueAt::section(Quantity::momentRight, span, x),
         ValueAt::section(Quantity::shearRight, span, x),
         ValueAt::section(Quantity::deflection, span, x)}};
    checkLocation(response.geometry(), lines[0][0], "value");
    TrafficSection section{x, {}, {}, {}};
    if (traffic.empty()) {
        return section;
    }
    const Geometry& geometry = response.geometry();
    const std::vector<Station> stations =
        buildStations(response, lines, stretchOf(geometry, traffic));
    static constexpr std::size_t kSectionPartner[] = {1, 0, 0};
    const std::vector<TrafficBound> b = stationEnvelope(
        stations[0], kSectionPartner, traffic, traffic.step.value_or(geometry.shortest() / 200.0));
    section.moment = b[0];
    section.shear = b[1];
    section.deflection = b[2];
    return section;
}

}  // namespace kelvo::traffic
