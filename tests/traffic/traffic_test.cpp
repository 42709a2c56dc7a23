// Moving loads against the tests' stiffness-method solver: the cubic pieces of influence lines at
// any position, reciprocity, a single moving force, vehicles against a 1 mm brute-force traverse,
// lane loads against the best pattern of loaded intervals, and the refusals.
#include "model/traffic/traffic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kelvo/kelvo.hpp"
#include "support/beam_solver.h"
#include "traffic/solver_response.h"

namespace {

using kelvo::AxleSpacing;
using kelvo::InputError;
using kelvo::LoadModel;
using kelvo::Quantity;
using kelvo::Traffic;
using kelvo::TrafficBound;
using kelvo::ValueAt;
using kelvo::Vehicle;
using kelvo::testsupport::Beam;
using kelvo::testsupport::SolverResponse;
using kelvo::traffic::Station;

constexpr Quantity kAllQuantities[] = {
    Quantity::reaction,  Quantity::supportMoment, Quantity::momentLeft, Quantity::momentRight,
    Quantity::shearLeft, Quantity::shearRight,    Quantity::deflection};

double uniformIn(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// A location of the given quantity at random on the beam; sections sometimes on a support.
ValueAt randomLocation(std::mt19937_64& rng, const Beam& beam, Quantity q) {
    const int n = beam.spans();
    if (kelvo::isSupportQuantity(q)) {
        return ValueAt::support(q, std::uniform_int_distribution<int>(0, n)(rng));
    }
    const int s = std::uniform_int_distribution<int>(1, n)(rng);
    const double L = beam.spanLength[static_cast<std::size_t>(s - 1)];
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
        case 0:
            return ValueAt::section(q, s, 0.0);
        case 1:
            return ValueAt::section(q, s, L);
        default:
            return ValueAt::section(q, s, uniformIn(rng, 0.0, L));
    }
}

Station stationOf(const SolverResponse& response, const std::vector<ValueAt>& lines) {
    const std::vector<std::vector<ValueAt>> one{lines};
    return kelvo::traffic::buildStations(response, one, {0.0, response.geometry().total()})[0];
}

double largestMagnitude(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) {
        m = std::max(m, std::fabs(x));
    }
    return m;
}

// The order of magnitude of a quantity under a unit force on the beam, for the lines that
// vanish (a deflection on a rigid support): L for moments, L^3 / EI for deflections, 1 else.
double beamScale(const Beam& beam, Quantity q) {
    const double L = *std::max_element(beam.spanLength.begin(), beam.spanLength.end());
    const double EI = *std::min_element(beam.stiffness.begin(), beam.stiffness.end());
    switch (q) {
        case Quantity::deflection:
            return L * L * L / EI;
        case Quantity::supportMoment:
        case Quantity::momentLeft:
        case Quantity::momentRight:
            return L;
        default:
            return 1.0;
    }
}

// A beam of the given spans (lengths in metres), EI constant, rigid supports and pinned ends.
Beam plainBeam(const std::vector<double>& lengths) {
    Beam beam;
    beam.spanLength = lengths;
    beam.stiffness.assign(lengths.size(), 2.0e5);
    beam.supportFlex.assign(lengths.size() + 1, 0.0);
    beam.endFlexLeft = beam.endFlexRight = 1e12;
    return beam;
}

// Influence lines of every quantity, held as cubic pieces, equal the solver's answer at random
// positions (and just beside every break) on random beams of 1 to 40 spans with elastic supports
// and end restraints.
TEST(InfluenceLines, CubicPiecesEqualTheSolverAtEveryPosition) {
    std::mt19937_64 rng(1501);
    constexpr double kTolerance = 1e-9;
    for (int spans : {1, 2, 3, 5, 8, 13, 40}) {
        const SolverResponse response(kelvo::testsupport::randomBeam(rng, spans));
        const double total = response.geometry().total();
        for (Quantity q : kAllQuantities) {
            const ValueAt at = randomLocation(rng, response.beam(), q);
            const Station station = stationOf(response, {at});
            std::vector<double> positions;
            for (int k = 0; k < 12; ++k) {
                positions.push_back(uniformIn(rng, 0.0, total));
            }
            // Beside each break (the solver's mesh would be ill-conditioned any closer), and on it.
            for (double b : station.breaks) {
                positions.push_back(std::max(0.0, b - 1e-2 * total / spans));
                positions.push_back(b);
                positions.push_back(std::min(total, b + 1e-2 * total / spans));
            }
            const std::vector<ValueAt> one{at};
            const std::vector<double> exact =
                kelvo::traffic::influenceLines(response, one, positions)[0];
            const double scale =
                std::max(largestMagnitude(exact), 1e-6 * beamScale(response.beam(), q));
            for (std::size_t i = 0; i < positions.size(); ++i) {
                // On a break a shear line jumps: the force standing there gives one of the limits.
                // At the ends of the beam it gives the station's own end values.
                const double left = station.value(0, positions[i], -1);
                double fitted = station.value(0, positions[i], +1);
                if (std::fabs(left - exact[i]) < std::fabs(fitted - exact[i])) {
                    fitted = left;
                }
                if (positions[i] == 0.0 || positions[i] == total) {
                    fitted = station.ends[0][positions[i] == 0.0 ? 0 : 1];
                }
                EXPECT_NEAR(fitted, exact[i], kTolerance * scale)
                    << spans << " spans, " << kelvo::quantityName(q) << " at " << at.index
                    << " x=" << at.x << ", force at " << positions[i];
            }
        }
    }
}

// Reciprocity: the deflection at a under a unit force at b is the deflection at b under a unit
// force at a, through the fitted pieces of the two lines.
TEST(InfluenceLines, DeflectionsAreReciprocal) {
    std::mt19937_64 rng(1502);
    for (int spans : {1, 4, 9}) {
        const SolverResponse response(kelvo::testsupport::randomBeam(rng, spans));
        const kelvo::traffic::Geometry& g = response.geometry();
        for (int k = 0; k < 4; ++k) {
            const ValueAt a = randomLocation(rng, response.beam(), Quantity::deflection);
            const ValueAt b = randomLocation(rng, response.beam(), Quantity::deflection);
            const Station lineA = stationOf(response, {a});
            const Station lineB = stationOf(response, {b});
            const double ab = lineA.value(0, g.abscissa(b.index, b.x));
            const double ba = lineB.value(0, g.abscissa(a.index, a.x));
            // Relative to the larger of the two lines' largest magnitudes along the beam.
            double scale = 1e-3 * beamScale(response.beam(), Quantity::deflection);
            for (int i = 0; i <= 100; ++i) {
                const double p = g.total() * i / 100.0;
                scale =
                    std::max({scale, std::fabs(lineA.value(0, p)), std::fabs(lineB.value(0, p))});
            }
            EXPECT_NEAR(ab, ba, 1e-12 * scale)
                << spans << " spans, " << a.index << ":" << a.x << " and " << b.index << ":" << b.x;
        }
    }
}

// Closed forms of one simply supported span under one moving force P: the mid-span moment
// peaks at P L / 4, the shear just right of a section at x at P (1 - x / L), and the reaction at
// P; no value takes the wrong sign except the shear.
TEST(TrafficEnvelopes, SingleForceOnASimpleSpanGivesTheClosedForms) {
    constexpr double P = 100.0;
    constexpr double L = 12.0;
    const SolverResponse response(plainBeam({L}));
    Traffic traffic;
    traffic.models = {{"force", Vehicle{"force", {P}, {}}, 0.0}};
    const kelvo::TrafficEnvelopes e = kelvo::traffic::trafficEnvelopes(response, traffic, 4);
    const auto& middle = e.spans[0].sections[2];
    EXPECT_NEAR(middle.moment.max.value, P * L / 4.0, 1e-9 * P * L);
    EXPECT_NEAR(middle.moment.max.position, L / 2.0, 1e-9 * L);
    EXPECT_EQ(middle.moment.min.value, 0.0);
    EXPECT_EQ(middle.moment.min.model, -1);
    const auto& quarter = e.spans[0].sections[1];
    EXPECT_NEAR(quarter.shear.max.value, P * 0.75, 1e-9 * P);
    EXPECT_NEAR(quarter.shear.min.value, -P * 0.25, 1e-9 * P);
    // The moment that coexists with the largest shear: the force just right of the section.
    EXPECT_NEAR(quarter.shear.max.coexisting, P * 0.75 * L / 4.0, 1e-9 * P * L);
    EXPECT_NEAR(e.supports[0].reaction.max.value, P, 1e-9 * P);
    EXPECT_EQ(e.supports[0].reaction.min.value, 0.0);
}

// The model's influence lines (its engine's response to a unit force) equal the stiffness
// solver's at every position, for every quantity, on random beams of 1 to 40 spans with elastic
// supports and end restraints: random positions, the supports and the section itself.
TEST(ModelInfluenceLines, EqualTheStiffnessSolverAtEveryPosition) {
    std::mt19937_64 rng(1505);
    for (int spans : {1, 2, 3, 6, 11, 25, 40}) {
        const SolverResponse solver(kelvo::testsupport::randomBeam(rng, spans));
        const kelvo::Model model(modelBeam(solver.beam()));
        const kelvo::traffic::Geometry& g = solver.geometry();
        std::vector<ValueAt> at;
        for (Quantity q : kAllQuantities) {
            for (int k = 0; k < 3; ++k) {
                at.push_back(randomLocation(rng, solver.beam(), q));
            }
        }
        std::vector<double> positions(g.supports.begin(), g.supports.end());
        for (const ValueAt& a : at) {
            if (!kelvo::isSupportQuantity(a.quantity)) {
                positions.push_back(g.abscissa(a.index, a.x));
            }
        }
        for (int k = 0; k < 20; ++k) {
            positions.push_back(uniformIn(rng, 0.0, g.total()));
        }
        const auto engine = model.influenceLines(at, positions);
        const auto exact = kelvo::traffic::influenceLines(solver, at, positions);
        for (std::size_t k = 0; k < at.size(); ++k) {
            const double scale = std::max(largestMagnitude(exact[k]),
                                          1e-6 * beamScale(solver.beam(), at[k].quantity));
            const bool shear =
                at[k].quantity == Quantity::shearLeft || at[k].quantity == Quantity::shearRight;
            for (std::size_t i = 0; i < positions.size(); ++i) {
                // A force on the section itself: its abscissa in the span, rounded, puts it on
                // one side or the other, so a shear may take either side of its unit jump.
                const double jump =
                    shear && std::fabs(positions[i] - g.abscissa(at[k].index, at[k].x)) <=
                                 1e-12 * g.total()
                        ? std::copysign(1.0, engine[k][i] - exact[k][i])
                        : 0.0;
                const double off = std::fabs(engine[k][i] - exact[k][i] - jump) <
                                           std::fabs(engine[k][i] - exact[k][i])
                                       ? jump
                                       : 0.0;
                EXPECT_NEAR(engine[k][i] - off, exact[k][i], 1e-9 * scale)
                    << spans << " spans, " << kelvo::quantityName(at[k].quantity) << " at "
                    << at[k].index << " x=" << at[k].x << ", force at " << positions[i];
            }
        }
        // Reciprocity: the deflection at a under a unit force at b is the deflection at b under a
        // unit force at a.
        std::vector<ValueAt> deflections;
        std::vector<double> where;
        for (int k = 0; k < 6; ++k) {
            deflections.push_back(randomLocation(rng, solver.beam(), Quantity::deflection));
            where.push_back(g.abscissa(deflections.back().index, deflections.back().x));
        }
        const auto d = model.influenceLines(deflections, where);
        double scale = 0.0;
        for (const auto& row : d) {
            scale = std::max(scale, largestMagnitude(row));
        }
        for (std::size_t a = 0; a < deflections.size(); ++a) {
            for (std::size_t b = 0; b < a; ++b) {
                EXPECT_NEAR(d[a][b], d[b][a], 1e-12 * scale)
                    << spans << " spans, " << a << ", " << b;
            }
        }
    }
}

// The model's envelopes carry the beam's traffic in their bounds, the values just left and just
// right of a section alike; the traffic factor of a set of factors scales that part.
TEST(ModelTraffic, EnvelopesAddTheTrafficIntoTheBounds) {
    kelvo::Beam beam;
    beam.spans = {{20.0, 3.0e7, 0.05}, {25.0, 3.0e7, 0.05}};
    beam.supports = {0.0, 1e-6, 0.0};
    beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 30.0),
                  kelvo::Load::uniform(kelvo::kEverySpan, 5.0, kelvo::Category::variable)};
    const kelvo::Model still(beam);
    beam.traffic.models = {
        {"tandem and lane", Vehicle{"tandem", {110.0, 110.0}, {AxleSpacing::fixed(1.2)}}, 9.3}};
    const kelvo::Model moving(beam);
    const kelvo::Envelopes a = still.envelopes(8);
    const kelvo::Envelopes b = moving.envelopes(8);
    const kelvo::TrafficEnvelopes t = moving.trafficEnvelopes(8);
    EXPECT_TRUE(a.traffic.spans.empty());
    ASSERT_EQ(b.traffic.spans.size(), 2u);
    EXPECT_EQ(b.traffic.spans[1].sections[3].shear.max.position,
              t.spans[1].sections[3].shear.max.position);
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(b.supports[j].moment.lower,
                  a.supports[j].moment.lower + t.supports[j].moment.min.value);
        EXPECT_EQ(b.supports[j].reaction.upper,
                  a.supports[j].reaction.upper + t.supports[j].reaction.max.value);
        EXPECT_EQ(b.supports[j].moment.negativeVariable, a.supports[j].moment.negativeVariable);
    }
    EXPECT_EQ(b.supports[1].settlement.positiveTraffic, 1e-6 * t.supports[1].reaction.max.value);
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t i = 0; i <= 8; ++i) {
            const auto& x = b.spans[s].sections[i];
            const auto& y = a.spans[s].sections[i];
            const auto& z = t.spans[s].sections[i];
            EXPECT_EQ(x.momentLeft.upper, y.momentLeft.upper + z.moment.max.value);
            EXPECT_EQ(x.momentRight.upper, y.momentRight.upper + z.moment.max.value);
            EXPECT_EQ(x.shearLeft.lower, y.shearLeft.lower + z.shear.min.value);
            EXPECT_EQ(x.shearRight.lower, y.shearRight.lower + z.shear.min.value);
            EXPECT_EQ(x.deflection.upper, y.deflection.upper + z.deflection.max.value);
        }
    }
    const kelvo::Bound& m = b.spans[1].sections[4].momentRight;
    const kelvo::FactoredBound f = kelvo::factored(m, {1.35, 1.0, 1.5, 1.35});
    EXPECT_DOUBLE_EQ(f.upper,
                     1.35 * m.permanent + 1.5 * m.positiveVariable + 1.35 * m.positiveTraffic);
    // One value's extremes are those of the envelopes, with the same placement.
    const kelvo::TrafficBound one =
        moving.trafficExtremes(ValueAt::section(Quantity::momentRight, 2, 25.0 / 2.0));
    EXPECT_EQ(one.max.value, t.spans[1].sections[4].moment.max.value);
    EXPECT_EQ(one.max.position, t.spans[1].sections[4].moment.max.position);
    EXPECT_EQ(one.max.coexisting, t.spans[1].sections[4].moment.max.coexisting);
    const kelvo::TrafficBound reaction =
        moving.trafficExtremes(ValueAt::support(Quantity::reaction, 1));
    EXPECT_EQ(reaction.max.value, t.supports[1].reaction.max.value);
    EXPECT_THROW((void)moving.trafficExtremes(ValueAt::support(Quantity::reaction, 3)), InputError);
    // The traffic is checked with the beam.
    beam.traffic.models[0].vehicle->axles.clear();
    EXPECT_THROW(kelvo::Model{beam}, InputError);
}

// A single moving force's envelope is the extremes of its influence line; a design truck's, its
// rear spacing a range, is never less severe than a traverse on a 1 mm grid of positions and
// more severe by no more than that grid resolves. The grid's values are the solver's own answers
// at every millimetre (the spans, the sections and the spacings fall on the grid), an axle beyond
// the beam carrying nothing.
TEST(TrafficEnvelopes, VehiclesAreNeverLessSevereThanABruteForceTraverse) {
    std::mt19937_64 rng(1503);
    Beam beam = kelvo::testsupport::randomBeam(rng, 3);
    beam.spanLength = {9.0, 12.0, 7.5};
    beam.supportFlex = {0.05, 0.0, 0.02, 0.0};
    const SolverResponse response(beam);
    const std::vector<std::vector<ValueAt>> lines{
        {ValueAt::support(Quantity::reaction, 0), ValueAt::support(Quantity::supportMoment, 0)},
        {ValueAt::support(Quantity::reaction, 2), ValueAt::support(Quantity::supportMoment, 2)},
        {ValueAt::section(Quantity::momentRight, 2, 5.1),
         ValueAt::section(Quantity::shearRight, 2, 5.1),
         ValueAt::section(Quantity::deflection, 2, 5.1)},
        {ValueAt::section(Quantity::momentRight, 1, 0.0),
         ValueAt::section(Quantity::shearRight, 1, 0.0),
         ValueAt::section(Quantity::deflection, 1, 0.0)}};
    std::vector<ValueAt> all;
    for (const auto& station : lines) {
        all.insert(all.end(), station.begin(), station.end());
    }
    constexpr int kGrid = 28500;  // millimetres
    std::vector<double> positions;
    for (int k = 0; k <= kGrid; ++k) {
        positions.push_back(k / 1000.0);
    }
    const std::vector<std::vector<double>> grid =
        kelvo::traffic::influenceLines(response, all, positions);
    const std::vector<Station> stations =
        kelvo::traffic::buildStations(response, lines, {0.0, response.geometry().total()});

    const Vehicle force{"force", {50.0}, {}};
    const Vehicle truck{"truck",
                        {35.0, 145.0, 145.0},
                        {AxleSpacing::fixed(4.3), AxleSpacing::range(4.3, 9.0, 0.47)}};
    const std::vector<std::vector<double>> arrangements =
        kelvo::traffic::spacingArrangements(truck, 1.0);
    ASSERT_EQ(arrangements.size(), 11u);
    EXPECT_EQ(arrangements.back()[1], 9.0);
    for (const Vehicle& vehicle : {force, truck}) {
        Traffic traffic;
        traffic.models = {{vehicle.name, vehicle, 0.0}};
        std::size_t column = 0;
        for (std::size_t s = 0; s < stations.size(); ++s) {
            const std::vector<std::size_t> partner = lines[s].size() == 2
                                                         ? std::vector<std::size_t>{1, 0}
                                                         : std::vector<std::size_t>{1, 0, 0};
            const std::vector<TrafficBound> bounds =
                kelvo::traffic::stationEnvelope(stations[s], partner, traffic, 1.0);
            for (std::size_t l = 0; l < lines[s].size(); ++l, ++column) {
                const std::vector<double>& line = grid[column];
                const std::string what = vehicle.name + " " +
                                         kelvo::quantityName(lines[s][l].quantity) + " at " +
                                         std::to_string(lines[s][l].index);
                double max = 0.0, min = 0.0, resolution = 0.0;
                for (const std::vector<double>& spacings : arrangements) {
                    std::vector<int> offsets{0};
                    for (std::size_t k = 0; k + 1 < vehicle.axles.size(); ++k) {
                        offsets.push_back(offsets.back() +
                                          static_cast<int>(std::lround(spacings[k] * 1000.0)));
                    }
                    for (int d : {+1, -1}) {
                        double previous = 0.0;
                        for (int t = -offsets.back() - 1; t <= kGrid + offsets.back() + 1; ++t) {
                            double v = 0.0;
                            for (std::size_t i = 0; i < offsets.size(); ++i) {
                                const int p = t - d * offsets[i];
                                if (p >= 0 && p <= kGrid) {
                                    v += vehicle.axles[i] * line[static_cast<std::size_t>(p)];
                                }
                            }
                            max = std::max(max, v);
                            min = std::min(min, v);
                            resolution = std::max(resolution, std::fabs(v - previous));
                            previous = v;
                        }
                    }
                }
                const double rounding = 1e-9 * std::max(max, -min);
                EXPECT_GE(bounds[l].max.value, max - rounding) << what;
                EXPECT_LE(bounds[l].max.value, max + resolution + rounding) << what;
                EXPECT_LE(bounds[l].min.value, min + rounding) << what;
                EXPECT_GE(bounds[l].min.value, min - resolution - rounding) << what;
                // The placement of an extreme shear gives the moment beside it: the moment line
                // is continuous, the same from either side.
                const kelvo::TrafficExtreme& x = bounds[l].max;
                if (x.direction != 0 && l == 1 && lines[s].size() == 3) {
                    std::vector<double> offsets{0.0};
                    for (double sp : x.spacings) {
                        offsets.push_back(offsets.back() + sp);
                    }
                    double moment = 0.0;
                    for (std::size_t i = 0; i < vehicle.axles.size(); ++i) {
                        moment += vehicle.axles[i] *
                                  stations[s].value(0, x.position - x.direction * offsets[i]);
                    }
                    EXPECT_NEAR(x.coexisting, moment, 1e-9 * std::fabs(moment) + 1e-9) << what;
                }
            }
        }
    }
}

// Lane loads equal the best pattern of loaded intervals on a fine grid (each interval's integral
// by Simpson's rule from the solver's own answers, exact for the cubic between the breaks), and
// are never less severe.
TEST(TrafficEnvelopes, LaneLoadsEqualTheBestPatternOfLoadedIntervals) {
    std::mt19937_64 rng(1504);
    const SolverResponse response(kelvo::testsupport::randomBeam(rng, 4));
    constexpr double w = 9.3;
    Traffic traffic;
    traffic.models = {{"lane", std::nullopt, w}};
    const kelvo::traffic::Geometry& g = response.geometry();
    for (Quantity q : {Quantity::supportMoment, Quantity::momentRight, Quantity::shearRight,
                       Quantity::deflection}) {
        const ValueAt at = randomLocation(rng, response.beam(), q);
        const Station station = stationOf(response, {at});
        const std::size_t self[] = {0};
        const TrafficBound bound = kelvo::traffic::stationEnvelope(station, self, traffic, 1.0)[0];
        // Intervals: 64 per piece between breaks, ends and middle answered by the solver.
        std::vector<double> positions;
        for (std::size_t j = 0; j + 1 < station.breaks.size(); ++j) {
            const double a = station.breaks[j];
            const double h = (station.breaks[j + 1] - a) / 64.0;
            for (int k = 0; k < 64; ++k) {
                positions.push_back(a + (k + 0.25) * h);  // inside, off the jump at a
                positions.push_back(a + (k + 0.5) * h);
                positions.push_back(a + (k + 0.75) * h);
            }
        }
        const std::vector<ValueAt> one{at};
        const std::vector<double> v = kelvo::traffic::influenceLines(response, one, positions)[0];
        double positive = 0.0, negative = 0.0, resolution = 0.0;
        std::size_t i = 0;
        for (std::size_t j = 0; j + 1 < station.breaks.size(); ++j) {
            const double h = (station.breaks[j + 1] - station.breaks[j]) / 64.0;
            for (int k = 0; k < 64; ++k, i += 3) {
                // Three interior points at h/4, h/2, 3h/4: the open Newton-Cotes rule
                // h (2 f1 - f2 + 2 f3) / 3 is exact for cubics.
                const double area = w * h * (2.0 * v[i] - v[i + 1] + 2.0 * v[i + 2]) / 3.0;
                positive += std::max(area, 0.0);
                negative += std::min(area, 0.0);
                if ((v[i] > 0) != (v[i + 2] > 0)) {
                    resolution += std::fabs(area) + w * h * std::fabs(v[i + 1]);
                }
            }
        }
        const double scale = std::max(positive, -negative);
        const std::string what = std::string(kelvo::quantityName(q)) + " at " +
                                 std::to_string(at.index) + " x=" + std::to_string(at.x) + " of " +
                                 std::to_string(g.total());
        EXPECT_GE(bound.max.value, positive - 1e-9 * scale) << what;
        EXPECT_LE(bound.max.value, positive + resolution + 1e-9 * scale) << what;
        EXPECT_LE(bound.min.value, negative + 1e-9 * scale) << what;
        EXPECT_GE(bound.min.value, negative - resolution - 1e-9 * scale) << what;
    }
}

// A load model with a vehicle and a lane load takes the sum of their extremes; of alternative
// models each value takes the worst; a stretch carries traffic on its own part only.
TEST(TrafficEnvelopes, LoadModelsCombineAndStretchesLimitTheTraffic) {
    const SolverResponse response(plainBeam({10.0, 14.0, 10.0}));
    const Vehicle tandem{"tandem", {110.0, 110.0}, {AxleSpacing::fixed(1.2)}};
    auto envelope = [&](const std::vector<LoadModel>& models,
                        std::optional<kelvo::Stretch> stretch = std::nullopt) {
        Traffic traffic;
        traffic.models = models;
        traffic.stretch = stretch;
        return kelvo::traffic::trafficEnvelopes(response, traffic, 4);
    };
    const auto alone = envelope({{"tandem", tandem, 0.0}});
    const auto lane = envelope({{"lane", std::nullopt, 9.3}});
    const auto both = envelope({{"tandem and lane", tandem, 9.3}});
    const auto either = envelope({{"tandem", tandem, 0.0}, {"lane", std::nullopt, 9.3}});
    for (std::size_t j = 0; j < 4; ++j) {
        const auto& a = alone.supports[j].moment;
        const auto& b = lane.supports[j].moment;
        EXPECT_NEAR(both.supports[j].moment.min.value, a.min.value + b.min.value,
                    1e-12 * std::fabs(a.min.value + b.min.value));
        EXPECT_EQ(both.supports[j].moment.min.position, a.min.position);
        EXPECT_EQ(either.supports[j].moment.min.value, std::min(a.min.value, b.min.value));
        // At a pinned end no model makes the moment worse than 0: no model is named.
        const int worst = a.min.value == 0.0 && b.min.value == 0.0 ? -1
                          : a.min.value <= b.min.value             ? 0
                                                                   : 1;
        EXPECT_EQ(either.supports[j].moment.min.model, worst);
    }
    // Traffic on the middle span only: the end spans' sagging moment under it is nothing, and the
    // middle span's equals that of the whole beam's traffic restricted to its positive area
    // there.
    const auto middle = envelope({{"tandem", tandem, 0.0}}, kelvo::Stretch{10.0, 24.0});
    EXPECT_NEAR(middle.spans[0].sections[2].moment.max.value, 0.0, 1e-12 * 110.0 * 14.0);
    EXPECT_LT(middle.spans[0].sections[2].moment.min.value, 0.0);
    EXPECT_NEAR(middle.spans[1].sections[2].moment.max.value,
                alone.spans[1].sections[2].moment.max.value, 1e-9 * 110.0 * 14.0);
    // The beam and the vehicle are symmetric: so are the envelopes.
    for (std::size_t i = 0; i <= 4; ++i) {
        EXPECT_NEAR(alone.spans[0].sections[i].moment.max.value,
                    alone.spans[2].sections[4 - i].moment.max.value, 1e-9 * 110.0 * 14.0);
        EXPECT_NEAR(alone.spans[0].sections[i].shear.max.value,
                    -alone.spans[2].sections[4 - i].shear.min.value, 1e-9 * 110.0);
    }
}

// Refusals: the field and the rule, before the provider is asked anything.
struct Refusal {
    const char* name;
    std::function<void(Traffic&)> change;
    const char* item;
    const char* rule;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class TrafficRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(TrafficRefusals, NameTheFieldAndTheRuleBeforeAnyWork) {
    const SolverResponse response(plainBeam({10.0, 12.0}));
    Traffic traffic;
    traffic.models = {{"truck",
                       Vehicle{"truck",
                               {35.0, 145.0, 145.0},
                               {AxleSpacing::fixed(4.3), AxleSpacing::range(4.3, 9.0, 0.1)}},
                       9.3}};
    GetParam().change(traffic);
    try {
        (void)kelvo::traffic::trafficEnvelopes(response, traffic, 10);
        FAIL() << "accepted";
    } catch (const InputError& e) {
        EXPECT_EQ(e.item(), GetParam().item);
        EXPECT_NE(e.rule().find(GetParam().rule), std::string::npos) << e.rule();
    }
    EXPECT_EQ(response.calls, 0u);
}

Vehicle& vehicleOf(Traffic& t) {
    return *t.models[0].vehicle;
}

INSTANTIATE_TEST_SUITE_P(
    Traffic,
    TrafficRefusals,
    ::testing::Values(
        Refusal{"NoAxles",
                [](Traffic& traffic) {
                    vehicleOf(traffic) = Vehicle{"empty", {}, {}};
                },
                "traffic.models[0].vehicle.axles", "at least one axle"},
        Refusal{"NegativeAxle", [](Traffic& traffic) { vehicleOf(traffic).axles[1] = -1.0; },
                "traffic.models[0].vehicle.axles[1]", "not negative"},
        Refusal{"InfiniteAxle", [](Traffic& traffic) { vehicleOf(traffic).axles[2] = INFINITY; },
                "traffic.models[0].vehicle.axles[2]", "finite"},
        Refusal{"MissingSpacing", [](Traffic& traffic) { vehicleOf(traffic).spacings.pop_back(); },
                "traffic.models[0].vehicle.spacings", "one spacing between"},
        Refusal{"NegativeSpacing",
                [](Traffic& traffic) { vehicleOf(traffic).spacings[0] = AxleSpacing::fixed(-4.3); },
                "traffic.models[0].vehicle.spacings[0]", "not negative"},
        Refusal{"NaNSpacing", [](Traffic& traffic) { vehicleOf(traffic).spacings[1].max = NAN; },
                "traffic.models[0].vehicle.spacings[1].max", "finite"},
        Refusal{
            "EmptyRange",
            [](Traffic& traffic) { vehicleOf(traffic).spacings[1] = AxleSpacing::range(9.0, 4.3); },
            "traffic.models[0].vehicle.spacings[1]", "not empty"},
        Refusal{"ZeroSpacingStep",
                [](Traffic& traffic) { vehicleOf(traffic).spacings[1].step = 0.0; },
                "traffic.models[0].vehicle.spacings[1].step", "positive"},
        Refusal{"ZeroStep", [](Traffic& traffic) { traffic.step = 0.0; }, "traffic.step",
                "positive"},
        Refusal{"TooFineASearch",
                [](Traffic& traffic) { vehicleOf(traffic).spacings[1].step = 1e-5; },
                "traffic.models[0].vehicle.spacings", "more than 100000"},
        Refusal{"NegativeLane", [](Traffic& traffic) { traffic.models[0].lane = -9.3; },
                "traffic.models[0].lane", "not negative"},
        Refusal{"NothingInAModel",
                [](Traffic& traffic) {
                    traffic.models.push_back({"none", {}, 0.0});
                },
                "traffic.models[1]", "a vehicle or a lane load"},
        Refusal{"StretchBeyondTheBeam",
                [](Traffic& traffic) {
                    traffic.stretch = kelvo::Stretch{5.0, 30.0};
                },
                "traffic.stretch.to", "ends on the beam"},
        Refusal{"EmptyStretch",
                [](Traffic& traffic) {
                    traffic.stretch = kelvo::Stretch{5.0, 5.0};
                },
                "traffic.stretch.to", "after it starts"}),
    [](const auto& p) { return p.param.name; });

struct LocationRefusal {
    const char* name;
    ValueAt at;
    const char* item;
};

void PrintTo(const LocationRefusal& r, std::ostream* os) {
    *os << r.name;
}

class LocationRefusals : public ::testing::TestWithParam<LocationRefusal> {};

TEST_P(LocationRefusals, NameTheFieldBeforeAnyWork) {
    const SolverResponse response(plainBeam({10.0, 12.0}));
    const std::vector<ValueAt> at{ValueAt::support(Quantity::reaction, 0), GetParam().at};
    const std::vector<double> positions{1.0, 2.0};
    try {
        (void)kelvo::traffic::influenceLines(response, at, positions);
        FAIL() << "accepted";
    } catch (const InputError& e) {
        EXPECT_EQ(e.item(), GetParam().item);
        EXPECT_NE(e.rule().find("does not exist"), std::string::npos) << e.rule();
    }
    EXPECT_EQ(response.calls, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Traffic,
    LocationRefusals,
    ::testing::Values(
        LocationRefusal{"SupportBeyondTheEnd", ValueAt::support(Quantity::reaction, 3),
                        "locations[1].support"},
        LocationRefusal{"NegativeSupport", ValueAt::support(Quantity::supportMoment, -1),
                        "locations[1].support"},
        LocationRefusal{"SpanZero", ValueAt::section(Quantity::momentLeft, 0, 1.0),
                        "locations[1].span"},
        LocationRefusal{"SpanBeyondTheEnd", ValueAt::section(Quantity::deflection, 3, 1.0),
                        "locations[1].span"},
        LocationRefusal{"AbscissaBeyondTheSpan", ValueAt::section(Quantity::shearRight, 2, 12.5),
                        "locations[1].x"},
        LocationRefusal{"UnknownQuantity", ValueAt{static_cast<Quantity>(9), 1, 0.0},
                        "locations[1].quantity"}),
    [](const auto& p) { return p.param.name; });

}  // namespace
