// Moving loads over any provider of a beam's response to a unit force: exact influence lines,
// vehicle traverses and lane loads, and their envelopes.
//
// The provider answers one question: the values at a set of locations under a unit downward
// force at global abscissa p. Everything else is built here from its answers. Under a unit force
// inside one span the support moments and reactions of a linear-elastic continuous beam (elastic
// supports and end restraints included) are cubic in the force's position, and so is every value
// at a fixed location, with kinks and jumps only where the force crosses a support or the
// location's own section. An influence line is therefore held as one cubic per piece between
// those breaks, found exactly from four answers of the provider inside the piece. A vehicle's
// value is then a cubic in its position between the positions where one of its axles crosses a
// break, so its extremes are found exactly: at those positions (as limits from either side) and
// where the cubic is stationary. The lane load's extremes are the exact integrals of the
// influence line's positive and negative parts, between its zeros.
#pragma once

#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/kelvo.hpp"

namespace kelvo::traffic {

// Spans 1..n (lengths at index 0..n-1) and the global abscissae of supports 0..n.
struct Geometry {
    std::vector<double> lengths;
    std::vector<double> supports;

    explicit Geometry(std::vector<double> spanLengths);
    [[nodiscard]] int spans() const noexcept {
        return static_cast<int>(lengths.size());
    }
    [[nodiscard]] double total() const noexcept {
        return supports.back();
    }
    [[nodiscard]] double shortest() const noexcept;
    // The global abscissa of abscissa x of span s (x == L gives the support exactly).
    [[nodiscard]] double abscissa(int span, double x) const;
    // The span 1..n and abscissa of global abscissa p (0 <= p <= total): the span whose left
    // support is the last one at or before p; the right end belongs to span n.
    [[nodiscard]] std::pair<int, double> locate(double p) const;
};

// The beam's response to a unit downward force at a global abscissa.
class UnitForceResponse {
public:
    UnitForceResponse() = default;
    UnitForceResponse(const UnitForceResponse&) = default;
    UnitForceResponse& operator=(const UnitForceResponse&) = default;
    virtual ~UnitForceResponse();

    [[nodiscard]] virtual const Geometry& geometry() const = 0;
    // values[k] = the value at locations[k] under a unit downward force at p (0 <= p <= total;
    // a force at a support's abscissa stands just inside the span that Geometry::locate gives).
    // Locations are checked by the caller.
    virtual void respond(double p,
                         std::span<const ValueAt> locations,
                         std::span<double> values) const = 0;
};

// InputError naming `item` when the location does not exist on the beam.
void checkLocation(const Geometry& geometry, const ValueAt& location, const std::string& item);
// InputError for the first broken rule of the traffic (fields named "traffic.models[0]...").
void checkTraffic(const Geometry& geometry, const Traffic& traffic);

// The influence line of each location at each position: out[k][i] for locations[k] at
// positions[i], each value answered by the provider itself (exact). Positions outside the
// beam give 0. InputError for a location that does not exist or a non-finite position.
std::vector<std::vector<double>> influenceLines(const UnitForceResponse& response,
                                                std::span<const ValueAt> locations,
                                                std::span<const double> positions);

// Influence lines that share their breaks (a support's values, or a section's), each a cubic
// per piece. Piece j spans breaks[j]..breaks[j+1]; line l on piece j is
// c[0] + c[1] u + c[2] u^2 + c[3] u^3 with u = (p - breaks[j]) / (breaks[j+1] - breaks[j]).
// Only the part inside the stretch is held: outside it every line is 0.
struct Station {
    std::vector<ValueAt> lines;
    std::vector<double> breaks;
    std::vector<std::array<double, 4>> cubic;  // [piece * lines.size() + line]
    // Each line under a force standing exactly on the stretch's first and last point, as the
    // provider answers there: where the line jumps at that point (a section on it) this is the
    // value of neither piece's limit from inside.
    std::vector<std::array<double, 2>> ends;
    // The least and the largest value of each line on each piece, [piece * lines.size() + line].
    std::vector<std::array<double, 2>> range;

    // Line l at p; at a break, side < 0 takes the piece on its left, otherwise the one on its
    // right (at the stretch's ends, the piece inside it). 0 outside the stretch.
    [[nodiscard]] double value(std::size_t line, double p, int side = +1) const;

    // Where value() reads p: the piece and the piece's variable, shared by every line.
    struct Place {
        bool inside = false;
        std::size_t piece = 0;
        double u = 0.0;
    };
    [[nodiscard]] Place place(double p, int side = +1) const;
    [[nodiscard]] double value(std::size_t line, const Place& at) const;
};

// The stations of a set of locations: the values at one support or at one section of a span
// share their breaks and are fitted together from the same answers of the provider. Locations
// are checked (InputError "locations[k]").
std::vector<Station> buildStations(const UnitForceResponse& response,
                                   std::span<const std::vector<ValueAt>> stationLines,
                                   const Stretch& stretch);

// The stretch of the traffic: the whole beam when it gives none.
Stretch stretchOf(const Geometry& geometry, const Traffic& traffic);

// The extremes under the traffic of each line of a station. partner[l]: the line whose value is
// reported as coexisting with line l (itself when there is none).
std::vector<TrafficBound> stationEnvelope(const Station& station,
                                          std::span<const std::size_t> partner,
                                          const Traffic& traffic,
                                          double defaultStep);

// Envelopes under the traffic at every support and at sections 0..N of every span (checked;
// InputError for sections < 1).
TrafficEnvelopes trafficEnvelopes(const UnitForceResponse& response,
                                  const Traffic& traffic,
                                  int sections);

// The extremes under the traffic of one value (checked: InputError "value"), with the value
// reported beside them: the shear beside a moment, the moment beside a shear or a deflection
// (the same side of the section), the support moment beside a reaction and the reaction beside a
// support moment.
TrafficBound trafficExtremes(const UnitForceResponse& response,
                             const Traffic& traffic,
                             const ValueAt& value);

// The extremes under the traffic of the moment, shear and deflection at abscissa x of span s
// (checked as trafficExtremes checks a value), each with the value beside it as there.
TrafficSection sectionEnvelope(const UnitForceResponse& response,
                               const Traffic& traffic,
                               int span,
                               double x);

// A vehicle's spacing ranges give at most this many arrangements (each is traversed at every
// station in both directions); a finer search is refused.
inline constexpr double kMaxArrangements = 100000;
// Traffic envelopes that would take more crossings of an axle over a break than this (hours of
// work) are refused before any work.
inline constexpr double kMaxCrossings = 1e10;

// A count in three significant digits ("4.7e+04"), for messages.
std::string countText(double count);

// How many arrangements a vehicle's spacing ranges give (as a double: it may be huge).
double arrangementCount(const Vehicle& vehicle, double defaultStep);

// The spacings of every arrangement of a vehicle's spacing ranges, the first spacing varying
// slowest; a range holds min, min + step, ... below max, and max.
std::vector<std::vector<double>> spacingArrangements(const Vehicle& vehicle, double defaultStep);

}  // namespace kelvo::traffic
