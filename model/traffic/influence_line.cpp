// Influence lines: each value answered by the provider, the cubic pieces of a station's lines
// fitted exactly from four answers inside each piece, and both limits of a line at its section.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/traffic/cubic.h"
#include "model/traffic/influence_sides.h"
#include "model/traffic/traffic.h"

namespace kelvo::traffic {
namespace {

// Gives influence lines in two forms: values answered one by one by the provider, and stations
// whose lines are stored as one cubic per piece between breaks. buildStations samples each piece
// strictly inside, so a jump at a break never enters a fit, and Station::value reads either side
// of a break by choosing the piece on that side. sectionLimits uses a small station of one line to
// get both limits at the value's own section. The sided influenceLines and influenceListing take
// the provider's answers and put those limits in place of the answer at the section.
constexpr std::size_t kSamples = 4;

// The four sample points of a piece, as fractions of it: the Chebyshev points of the unit
// interval, ascending; none lies on a break, where a line may jump.
std::array<double, kSamples> samplePoints() {
    std::array<double, kSamples> u{};
    for (std::size_t k = 0; k < kSamples; ++k) {
        const double angle = static_cast<double>(2 * k + 1) * std::numbers::pi / 8.0;
        // The cosine falls as k grows, so the points are stored from the back to come out
        // ascending: about 0.038, 0.309, 0.691 and 0.962.
        u[kSamples - 1 - k] = 0.5 * (1.0 + std::cos(angle));
    }
    return u;
}

// fit[r][k]: coefficient of u^r in the Lagrange polynomial of sample k, so that the cubic through
// the values y at the sample points has coefficients c[r] = sum_k fit[r][k] y[k].
using FitMatrix = std::array<std::array<double, kSamples>, kSamples>;

// For each sample k the product of (u - u_j) over the other three samples is expanded and divided
// by its value at u_k. The result is 1 at its own sample and 0 at the others, which makes the
// weighted sum pass through all four values. The work is done in long double and rounded to double
// once, at the end.
FitMatrix fitMatrix() {
    const std::array<double, kSamples> u = samplePoints();
    FitMatrix fit{};
    for (std::size_t k = 0; k < kSamples; ++k) {
        std::array<long double, kSamples> poly{1.0L, 0.0L, 0.0L, 0.0L};
        long double denominator = 1.0L;
        std::size_t degree = 0;
        for (std::size_t j = 0; j < kSamples; ++j) {
            if (j == k) {
                continue;
            }
            // poly *= (u - u_j)
            for (std::size_t r = ++degree; r > 0; --r) {
                // The loop runs downwards so that poly[r - 1] still holds the coefficient from
                // before this factor. Multiplying 1 by (u - 0.5) sets poly[1] to 1 first and then
                // poly[0] to -0.5.
                poly[r] = poly[r - 1] - poly[r] * u[j];
            }
            poly[0] = -poly[0] * u[j];
            denominator *= static_cast<long double>(u[k]) - u[j];
        }
        for (std::size_t r = 0; r < kSamples; ++r) {
            fit[r][k] = static_cast<double>(poly[r] / denominator);
        }
    }
    return fit;
}

// The breaks of a station: the supports and the sections of its lines, inside the stretch, and
// the stretch's own ends.
std::vector<double> stationBreaks(const Geometry& geometry,
                                  const std::vector<ValueAt>& lines,
                                  const Stretch& stretch) {
    // The stretch must have a positive length, or no piece would be left for Station::place. On a
    // stretch from 0 to 20 with supports at 0, 10 and 20 and a section at 4, the breaks are 0, 4,
    // 10 and 20: three pieces.
    std::vector<double> breaks{stretch.from, stretch.to};
    auto add = [&](double p) {
        if (p > stretch.from && p < stretch.to) {
            breaks.push_back(p);
        }
    };
    for (double p : geometry.supports) {
        add(p);
    }
    for (const ValueAt& line : lines) {
        // A support quantity has no section of its own, so it adds no break.
        if (!isSupportQuantity(line.quantity)) {
            add(geometry.abscissa(line.index, line.x));
        }
    }
    std::sort(breaks.begin(), breaks.end());
    // A repeated break would make a piece of zero length, and place divides by the length.
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    return breaks;
}

// Has to run before positions are sorted or compared, since NaN has no order. The error names the
// index of the first position that fails.
void checkPositions(std::span<const double> positions) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!std::isfinite(positions[i])) {
            throw InputError("positions[" + std::to_string(i) + "]", "a position is finite");
        }
    }
}

}  // namespace

Station::Place Station::place(double p, int side) const {
    const double from = breaks.front();
    const double to = breaks.back();
    if (p < from || p > to) {
        // Outside the stretch there is no piece, and value then gives 0.
        return {};
    }
    // At a break the two searches differ. With breaks 0, 4 and 10 and p = 4, the left side finds
    // index 1, hence piece 0 at u = 1; the right side finds index 2, hence piece 1 at u = 0.
    // Between breaks both give the same piece.
    const auto at = side < 0 ? std::lower_bound(breaks.begin(), breaks.end(), p)
                             : std::upper_bound(breaks.begin(), breaks.end(), p);
    const std::size_t pieces = breaks.size() - 1;
    // Clamped for the ends of the stretch: the left side of the first break would give piece -1
    // and the right side of the last break one piece too many. Both fall back to the nearest
    // piece.
    const std::size_t j = std::min(
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(at - breaks.begin() - 1, 0)), pieces - 1);
    const double a = breaks[j];
    return {true, j, (p - a) / (breaks[j + 1] - a)};
}

double Station::value(std::size_t line, const Place& at) const {
    return at.inside ? valueOf(cubic[at.piece * lines.size() + line], at.u) : 0.0;
}

double Station::value(std::size_t line, double p, int side) const {
    return value(line, place(p, side));
}

// All locations and positions are checked before the provider is first asked. It answers all
// locations for one position, while the result is indexed by location first, so the answers are
// spread across the rows.
std::vector<std::vector<double>> influenceLines(const UnitForceResponse& response,
                                                std::span<const ValueAt> locations,
                                                std::span<const double> positions) {
    const Geometry& geometry = response.geometry();
    for (std::size_t k = 0; k < locations.size(); ++k) {
        checkLocation(geometry, locations[k], "locations[" + std::to_string(k) + "]");
    }
    checkPositions(positions);
    std::vector<std::vector<double>> lines(locations.size(),
                                           std::vector<double>(positions.size(), 0.0));
    std::vector<double> values(locations.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double p = positions[i];
        // A force off the beam acts on nothing: the entry keeps its initial 0 and the provider is
        // not asked.
        if (p < 0.0 || p > geometry.total()) {
            continue;
        }
        response.respond(p, locations, values);
        for (std::size_t k = 0; k < locations.size(); ++k) {
            lines[k][i] = values[k];
        }
    }
    return lines;
}

// Works in passes: list the distinct pieces, sample and fit each one, bound each cubic, then ask
// for the ends of the stretch. The stations come back in the order of stationLines.
std::vector<Station> buildStations(const UnitForceResponse& response,
                                   std::span<const std::vector<ValueAt>> stationLines,
                                   const Stretch& stretch) {
    const Geometry& geometry = response.geometry();
    std::vector<Station> stations(stationLines.size());
    // The pieces of all stations, each distinct piece with the stations (and their piece index)
    // that have it: a span without a section of the station is shared by most of them.
    std::map<std::pair<double, double>, std::vector<std::pair<std::size_t, std::size_t>>> pieces;
    for (std::size_t s = 0; s < stationLines.size(); ++s) {
        Station& station = stations[s];
        station.lines = stationLines[s];
        for (std::size_t l = 0; l < station.lines.size(); ++l) {
            checkLocation(geometry, station.lines[l], "locations[" + std::to_string(l) + "]");
        }
        station.breaks = stationBreaks(geometry, station.lines, stretch);
        station.cubic.assign((station.breaks.size() - 1) * station.lines.size(), Cubic{});
        for (std::size_t j = 0; j + 1 < station.breaks.size(); ++j) {
            // Keyed by the exact ends of the piece. Two stations that share a piece cost four
            // calls of the provider for it, not eight.
            pieces[{station.breaks[j], station.breaks[j + 1]}].emplace_back(s, j);
        }
    }
    static const FitMatrix fit = fitMatrix();
    static const std::array<double, kSamples> u = samplePoints();
    std::vector<ValueAt> lines;
    std::vector<std::array<double, kSamples>> samples;
    std::vector<double> values;
    for (const auto& [piece, users] : pieces) {
        const auto [a, b] = piece;
        lines.clear();
        for (const auto& [s, j] : users) {
            // The lines of all stations on this piece are laid end to end; the loop that stores
            // the fits must walk users in the same order.
            lines.insert(lines.end(), stations[s].lines.begin(), stations[s].lines.end());
        }
        samples.assign(lines.size(), {});
        values.resize(lines.size());
        for (std::size_t k = 0; k < kSamples; ++k) {
            response.respond(a + (b - a) * u[k], lines, values);
            for (std::size_t l = 0; l < lines.size(); ++l) {
                samples[l][k] = values[l];
            }
        }
        std::size_t l = 0;
        // The index l runs on across stations, matching the order in which their lines were joined
        // above.
        for (const auto& [s, j] : users) {
            Station& station = stations[s];
            for (std::size_t own = 0; own < station.lines.size(); ++own, ++l) {
                Cubic& c = station.cubic[j * station.lines.size() + own];
                for (std::size_t r = 0; r < kSamples; ++r) {
                    double sum = 0.0;
                    for (std::size_t k = 0; k < kSamples; ++k) {
                        sum += fit[r][k] * samples[l][k];
                    }
                    c[r] = sum;
                }
            }
        }
    }
    for (Station& station : stations) {
        station.range.resize(station.cubic.size());
        for (std::size_t k = 0; k < station.cubic.size(); ++k) {
            const Cubic& c = station.cubic[k];
            // A cubic is extreme on its piece either at an end or where its slope vanishes, and
            // c[0] is its value at u = 0. For u - u^2 both ends give 0 and the stationary point at
            // 0.5 gives 0.25, so the range is 0 to 0.25.
            double below = std::min(c[0], valueOf(c, 1.0));
            double above = std::max(c[0], valueOf(c, 1.0));
            const Points stationary = stationaryPoints(c);
            for (std::size_t r = 0; r < stationary.count; ++r) {
                below = std::min(below, valueOf(c, stationary.u[r]));
                above = std::max(above, valueOf(c, stationary.u[r]));
            }
            station.range[k] = {below, above};
        }
    }
    // The ends of the stretch, shared by every station.
    lines.clear();
    for (const Station& station : stations) {
        lines.insert(lines.end(), station.lines.begin(), station.lines.end());
    }
    values.resize(lines.size());
    // These are the provider's own answers at the two ends, kept apart from the cubics, which give
    // the limits from inside the stretch.
    for (std::size_t end = 0; end < 2; ++end) {
        response.respond(end == 0 ? stretch.from : stretch.to, lines, values);
        std::size_t l = 0;
        for (Station& station : stations) {
            station.ends.resize(station.lines.size());
            for (std::size_t own = 0; own < station.lines.size(); ++own) {
                station.ends[own][end] = values[l++];
            }
        }
    }
    return stations;
}

// Empty for a support quantity, which has no section; callers use this to skip the two limits.
std::optional<double> sectionPosition(const Geometry& geometry, const ValueAt& location) {
    if (isSupportQuantity(location.quantity)) {
        return std::nullopt;
    }
    return geometry.abscissa(location.index, location.x);
}

// Needs a location with a section: for a support quantity value() throws, so callers test
// sectionPosition first.
std::array<double, 2> sectionLimits(const UnitForceResponse& response, const ValueAt& location) {
    const Geometry& geometry = response.geometry();
    const double at = sectionPosition(geometry, location).value();
    // The stretch from the nearest support before the section to the nearest after it, so that
    // the section is its only inner break (or its end, at an end of the beam): two pieces, eight
    // answers of the provider, all strictly inside a piece.
    const std::vector<double>& supports = geometry.supports;
    // With supports at 0, 10 and 20, a section at 4 gives the stretch 0 to 10, and a section at
    // the support 10 gives 0 to 20. At the beam's start the stretch is 0 to 10 with a single
    // piece, so both limits are read from the same cubic and are equal.
    const auto before = std::lower_bound(supports.begin(), supports.end(), at);
    const auto after = std::upper_bound(supports.begin(), supports.end(), at);
    const Stretch stretch{before == supports.begin() ? at : *(before - 1),
                          after == supports.end() ? at : *after};
    const std::vector<std::vector<ValueAt>> lines{{location}};
    const Station station = buildStations(response, lines, stretch).front();
    return {station.value(0, at, -1), station.value(0, at, +1)};
}

std::vector<std::vector<double>> influenceLines(const UnitForceResponse& response,
                                                std::span<const ValueAt> locations,
                                                std::span<const double> positions,
                                                InfluenceSide side) {
    std::vector<std::vector<double>> lines = influenceLines(response, locations, positions);
    if (side == InfluenceSide::at) {
        return lines;
    }
    const std::size_t limit = side == InfluenceSide::left ? 0 : 1;
    for (std::size_t k = 0; k < locations.size(); ++k) {
        const std::optional<double> section = sectionPosition(response.geometry(), locations[k]);
        // Positions are matched to the section exactly; one that differs in the last bit keeps the
        // provider's answer. The limits are computed only for a line whose section is among the
        // positions.
        if (!section ||
            std::find(positions.begin(), positions.end(), *section) == positions.end()) {
            continue;
        }
        const std::array<double, 2> limits = sectionLimits(response, locations[k]);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (positions[i] == *section) {
                lines[k][i] = limits[limit];
            }
        }
    }
    return lines;
}

// The listing is ascending and without repeats, and it contains the value's section even if the
// caller did not ask for it. Positions 6, 2, 6 with a section at 4 give four entries: 2, 4 left, 4
// right and 6.
std::vector<InfluencePoint> influenceListing(const UnitForceResponse& response,
                                             const ValueAt& location,
                                             std::span<const double> positions,
                                             const std::string& item) {
    const Geometry& geometry = response.geometry();
    checkLocation(geometry, location, item);
    checkPositions(positions);
    std::vector<double> at(positions.begin(), positions.end());
    const std::optional<double> section = sectionPosition(geometry, location);
    if (section) {
        at.push_back(*section);
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    const std::vector<double> values = influenceLines(response, {&location, 1}, at).front();
    std::vector<InfluencePoint> listing;
    listing.reserve(at.size() + 1);
    for (std::size_t i = 0; i < at.size(); ++i) {
        // The answer computed at the section itself is not used; the two limits take its place,
        // which is the one extra entry reserved above.
        if (section && at[i] == *section) {
            const std::array<double, 2> limits = sectionLimits(response, location);
            listing.push_back({*section, limits[0], InfluenceSide::left});
            listing.push_back({*section, limits[1], InfluenceSide::right});
        } else {
            listing.push_back({at[i], values[i], InfluenceSide::at});
        }
    }
    return listing;
}

}  // namespace kelvo::traffic
