// The extremes of a span over its whole length: closed forms where a beam has them, and, for
// every example and for seeded random beams, agreement with a dense brute-force search of the
// span analysis at single abscissas (the envelope at one section beyond the C functions'
// limits), whatever the number of sections of the envelopes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"

namespace {

using kelvo::Beam;
using kelvo::Category;
using kelvo::HingeMode;
using kelvo::Hinges;
using kelvo::LimitState;
using kelvo::Load;
using kelvo::Model;

constexpr double kAgreement = 1e-12;  // of the largest magnitude of the value on the span
constexpr double kSearchShortfall = 1e-9;

Beam simplySupported(double length, std::vector<Load> loads) {
    Beam beam;
    beam.spans = {{length, 3.0e7, 0.004}};
    beam.loads = std::move(loads);
    return beam;
}

// A 50 kN force at 3.6 m on a simply supported span of 8 m: the peak of P a b / L under the
// force lies between the sections of 12 intervals and away from the single section pair of 1.
TEST(SpanExtremes, FindThePeakUnderAForceWhateverTheSections) {
    const Beam beam = simplySupported(8.0, {Load::point(1, 50.0, 3.6)});
    const Model model(beam);
    for (int sections : {1, 12}) {
        const kelvo::Results results = model.results(sections);
        ASSERT_EQ(results.extremes.size(), 1U);
        const kelvo::SpanExtremes& e = results.extremes[0];
        EXPECT_NEAR(e.moment.upper.maximum.value, 99.0, 1e-12 * 99.0);
        EXPECT_EQ(e.moment.upper.maximum.x, 3.6);
        EXPECT_EQ(e.moment.permanent.maximum.x, 3.6);
        // The shear P b / L left of the force, -P a / L right of it.
        EXPECT_NEAR(e.shear.upper.maximum.value, 27.5, 1e-12 * 27.5);
        EXPECT_EQ(e.shear.upper.maximum.x, 0.0);
        EXPECT_NEAR(e.shear.lower.minimum.value, -22.5, 1e-12 * 22.5);
        EXPECT_EQ(e.shear.lower.minimum.x, 3.6);
        // The largest deflection lies in the longer part, sqrt((L^2 - a^2) / 3) from its end.
        const double L = 8.0;
        const double a = 3.6;
        const double EI = 3.0e7 * 0.004;
        const double peak =
            50.0 * a * std::pow(L * L - a * a, 1.5) / (9.0 * std::sqrt(3.0) * L * EI);
        EXPECT_NEAR(e.deflection.upper.maximum.value, peak, 1e-12 * peak);
        EXPECT_NEAR(e.deflection.upper.maximum.x, L - std::sqrt((L * L - a * a) / 3.0), 1e-6);
    }
    // The sections alone miss it.
    double sectionsPeak = 0.0;
    const kelvo::Envelopes envelopes = model.envelopes(12);
    for (const kelvo::SectionEnvelope& s : envelopes.spans[0].sections) {
        sectionsPeak = std::max(sectionsPeak, s.momentRight.upper);
    }
    EXPECT_LT(sectionsPeak, 92.0);
}

// Stationary points between the sections: mid-span of a uniform load, and 5L/8 on a propped
// cantilever, where the sagging moment peaks at 9qL^2/128 and the fixed end takes -qL^2/8.
TEST(SpanExtremes, FindStationaryPointsOfSmoothBounds) {
    const double q = 10.0;
    const double L = 6.0;
    const kelvo::SpanExtremes uniform =
        Model(simplySupported(L, {Load::uniform(1, q)})).extremes()[0];
    EXPECT_NEAR(uniform.moment.permanent.maximum.value, q * L * L / 8.0, 1e-12 * q * L * L);
    EXPECT_NEAR(uniform.moment.permanent.maximum.x, L / 2.0, 1e-6);
    const double EI = 3.0e7 * 0.004;
    const double sag = 5.0 * q * L * L * L * L / (384.0 * EI);
    EXPECT_NEAR(uniform.deflection.permanent.maximum.value, sag, 1e-12 * sag);

    Beam propped = simplySupported(L, {Load::uniform(1, q, Category::variable)});
    propped.ends = {kelvo::kFixedEnd, kelvo::kPinnedEnd};
    const kelvo::SpanExtremes e = Model(propped).extremes({}, {{"ultimate", {1.35, 1.0, 1.5}}})[0];
    EXPECT_NEAR(e.moment.upper.maximum.value, 9.0 * q * L * L / 128.0, 1e-12 * q * L * L);
    EXPECT_NEAR(e.moment.upper.maximum.x, 5.0 * L / 8.0, 1e-6);
    EXPECT_NEAR(e.moment.lower.minimum.value, -q * L * L / 8.0, 1e-12 * q * L * L);
    EXPECT_EQ(e.moment.lower.minimum.x, 0.0);
    // No permanent load: the permanent extremes are zero, the factored ones 1.5 times the bounds.
    EXPECT_EQ(e.moment.permanent.maximum.value, 0.0);
    ASSERT_EQ(e.moment.factored.size(), 1U);
    EXPECT_NEAR(e.moment.factored[0].upper.maximum.value, 1.5 * e.moment.upper.maximum.value,
                1e-12 * q * L * L);
    EXPECT_NEAR(e.moment.factored[0].lower.minimum.value, 1.5 * e.moment.lower.minimum.value,
                1e-12 * q * L * L);
}

// --- Brute force ---------------------------------------------------------------------------

// The bounds of one span in the order of SpanExtremes: per value (moment, shear, deflection),
// permanent, lower, upper, then each limit state's factored lower and upper.
std::vector<double> boundsOf(std::array<kelvo::Bound, 3> values,
                             const std::vector<LimitState>& limitStates) {
    std::vector<double> out;
    for (const kelvo::Bound& b : values) {
        out.insert(out.end(), {b.permanent, b.lower, b.upper});
        for (const LimitState& state : limitStates) {
            const kelvo::FactoredBound f = kelvo::factored(b, state.factors);
            out.insert(out.end(), {f.lower, f.upper});
        }
    }
    return out;
}

kelvo::Bound boundOfColumn(const std::array<double, 78>& table, std::size_t column) {
    return {table[26 + column], table[26 + column] + table[column],
            table[26 + column] + table[52 + column], table[column], table[52 + column]};
}

// The bounds at x just left (side 0) or just right (side 1): from the C functions' span analysis
// for a beam within their limits, an independent evaluation of the extremes' engine; from the
// envelope at one section (the engine superposed afresh at that point alone) beyond them.
std::vector<double> boundsAt(const Model& model,
                             int span,
                             double x,
                             std::size_t side,
                             const Hinges& hinges,
                             const std::vector<LimitState>& limitStates) {
    if (model.spanCount() <= kelvo::kMaxBeamSpans &&
        model.beam().loads.size() <= static_cast<std::size_t>(kelvo::kMaxBeamLoads)) {
        const kelvo::SignTables t = model.spanAt(span, x, hinges);
        return boundsOf({boundOfColumn(t.moment, side), boundOfColumn(t.shear, side),
                         boundOfColumn(t.deflection, 0)},
                        limitStates);
    }
    const kelvo::SectionEnvelope e = model.sectionAt(span, x, hinges);
    return boundsOf({side == 0 ? e.momentLeft : e.momentRight,
                     side == 0 ? e.shearLeft : e.shearRight, e.deflection},
                    limitStates);
}

std::vector<const kelvo::BoundExtremes*> extremesInOrder(const kelvo::SpanExtremes& e) {
    std::vector<const kelvo::BoundExtremes*> out;
    for (const kelvo::ValueExtremes* v : {&e.moment, &e.shear, &e.deflection}) {
        out.insert(out.end(), {&v->permanent, &v->lower, &v->upper});
        for (const kelvo::FactoredExtremes& f : v->factored) {
            out.insert(out.end(), {&f.lower, &f.upper});
        }
    }
    return out;
}

// Dense sampling of one span: a uniform grid that keeps clear of the forces and couples (the
// span analysis shows both sides of a load within 1e-4 of it), the exact values on both sides
// of every breakpoint, and around the best grid extremes of each bound a zoom of nested grids
// down to about 1e-11 of the span.
class BruteForce {
public:
    BruteForce(const Model& model,
               int span,
               const Hinges& hinges,
               const std::vector<LimitState>& limitStates)
        : model_(model), span_(span), hinges_(hinges), limitStates_(limitStates) {
        const Beam& beam = model.beam();
        length_ = beam.spans[static_cast<std::size_t>(span - 1)].length;
        std::vector<double> breakpoints{0.0, length_};
        for (const Load& load : beam.loads) {
            if (load.span != span || load.kind == kelvo::LoadKind::settlement ||
                load.kind == kelvo::LoadKind::uniform) {
                continue;
            }
            breakpoints.push_back(std::min(load.position, length_));
            if (load.kind == kelvo::LoadKind::linear) {
                breakpoints.push_back(std::min(load.position + load.length, length_));
            } else {
                forces_.push_back(load.position);
            }
        }
        for (double x : breakpoints) {
            offer(boundsAt(model, span, x, 0, hinges, limitStates), x);
            offer(boundsAt(model, span, x, 1, hinges, limitStates), x);
        }
        constexpr int kGrid = 240;
        std::vector<double> gridX;
        std::vector<std::vector<double>> gridValues;
        for (int i = 0; i <= kGrid; ++i) {
            const double x = length_ * i / kGrid;
            if (nearForce(x)) {
                continue;
            }
            gridX.push_back(x);
            gridValues.push_back(sample(x));
        }
        for (std::size_t r = 0; r < best_.size(); ++r) {
            for (double direction : {-1.0, 1.0}) {
                zoomAroundBest(gridX, gridValues, r, direction);
            }
        }
    }

    // The best value of bound r: its minimum (direction -1) or maximum (+1).
    [[nodiscard]] double best(std::size_t r, double direction) const {
        return direction > 0.0 ? best_[r].second : best_[r].first;
    }
    // The largest magnitude of any bound of value q (0 moment, 1 shear, 2 deflection).
    [[nodiscard]] double scale(std::size_t q) const {
        const std::size_t per = best_.size() / 3;
        double s = 0.0;
        for (std::size_t r = q * per; r < (q + 1) * per; ++r) {
            s = std::max({s, std::fabs(best_[r].first), std::fabs(best_[r].second)});
        }
        return s;
    }
    [[nodiscard]] std::size_t count() const {
        return best_.size();
    }

private:
    [[nodiscard]] bool nearForce(double x) const {
        return std::any_of(forces_.begin(), forces_.end(),
                           [x](double a) { return std::fabs(x - a) < 2e-4; });
    }

    std::vector<double> sample(double x) {
        std::vector<double> values = boundsAt(model_, span_, x, 1, hinges_, limitStates_);
        offer(values, x);
        return values;
    }

    void offer(const std::vector<double>& values, double /*x*/) {
        if (best_.empty()) {
            for (double v : values) {
                best_.emplace_back(v, v);
            }
            return;
        }
        for (std::size_t r = 0; r < values.size(); ++r) {
            best_[r].first = std::min(best_[r].first, values[r]);
            best_[r].second = std::max(best_[r].second, values[r]);
        }
    }

    // The two best local grid extremes of bound r, each zoomed into by grids of 12 points over
    // the two steps around the best point of the level before.
    void zoomAroundBest(const std::vector<double>& xs,
                        const std::vector<std::vector<double>>& values,
                        std::size_t r,
                        double direction) {
        std::vector<std::pair<double, std::size_t>> local;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double v = direction * values[i][r];
            if ((i == 0 || v >= direction * values[i - 1][r]) &&
                (i + 1 == xs.size() || v >= direction * values[i + 1][r])) {
                local.emplace_back(-v, i);
            }
        }
        std::sort(local.begin(), local.end());
        for (std::size_t k = 0; k < std::min<std::size_t>(2, local.size()); ++k) {
            const std::size_t i = local[k].second;
            double lo = xs[i == 0 ? 0 : i - 1];
            double hi = xs[i + 1 == xs.size() ? i : i + 1];
            for (int level = 0; level < 11; ++level) {
                constexpr int kPoints = 12;
                double bestX = 0.5 * (lo + hi);
                double bestV = -INFINITY;
                for (int j = 0; j <= kPoints; ++j) {
                    const double x = lo + (hi - lo) * j / kPoints;
                    if (nearForce(x)) {
                        continue;
                    }
                    const double v = direction * sample(x)[r];
                    if (v > bestV) {
                        bestV = v;
                        bestX = x;
                    }
                }
                const double step = (hi - lo) / kPoints;
                lo = std::max(lo, bestX - step);
                hi = std::min(hi, bestX + step);
            }
        }
    }

    const Model& model_;
    int span_;
    const Hinges& hinges_;
    const std::vector<LimitState>& limitStates_;
    double length_ = 0.0;
    std::vector<double> forces_;
    std::vector<std::pair<double, double>> best_;  // minimum and maximum of each bound
};

const char* const kValueNames[] = {"moment", "shear", "deflection"};

// Every extreme of every span agrees with the brute force, and no section of the envelopes, at
// any number of intervals, goes beyond it.
void expectAgreesWithBruteForce(const Model& model,
                                const Hinges& hinges,
                                const std::vector<LimitState>& limitStates,
                                std::vector<int> spans = {}) {
    const std::vector<kelvo::SpanExtremes> extremes = model.extremes(hinges, limitStates);
    ASSERT_EQ(extremes.size(), static_cast<std::size_t>(model.spanCount()));
    if (spans.empty()) {
        for (int s = 1; s <= model.spanCount(); ++s) {
            spans.push_back(s);
        }
    }
    for (const int s : spans) {
        const kelvo::SpanExtremes& e = extremes[static_cast<std::size_t>(s - 1)];
        EXPECT_EQ(e.span, s);
        const BruteForce brute(model, s, hinges, limitStates);
        const std::vector<const kelvo::BoundExtremes*> ours = extremesInOrder(e);
        ASSERT_EQ(ours.size(), brute.count());
        const std::size_t per = ours.size() / 3;
        for (std::size_t r = 0; r < ours.size(); ++r) {
            // Never less severe than the search by more than rounding; more severe only by what
            // the search's own refinement leaves short of the stationary point.
            const double tolerance = kAgreement * brute.scale(r / per);
            const double searchShortfall = kSearchShortfall * brute.scale(r / per);
            SCOPED_TRACE("span " + std::to_string(s) + ", " + kValueNames[r / per] + ", bound " +
                         std::to_string(r % per));
            EXPECT_LE(ours[r]->minimum.value, brute.best(r, -1.0) + tolerance);
            EXPECT_GE(ours[r]->minimum.value, brute.best(r, -1.0) - searchShortfall);
            EXPECT_GE(ours[r]->maximum.value, brute.best(r, 1.0) - tolerance);
            EXPECT_LE(ours[r]->maximum.value, brute.best(r, 1.0) + searchShortfall);
            EXPECT_GE(ours[r]->minimum.x, 0.0);
            EXPECT_LE(ours[r]->maximum.x, e.length);
        }
    }
    for (int sections : {1, 5, 12}) {
        const kelvo::Envelopes env = model.envelopes(sections, hinges);
        for (const kelvo::SpanEnvelope& span : env.spans) {
            const kelvo::SpanExtremes& e = extremes[static_cast<std::size_t>(span.span - 1)];
            const double slack = 1e-12 * (std::fabs(e.moment.upper.maximum.value) +
                                          std::fabs(e.moment.lower.minimum.value));
            for (const kelvo::SectionEnvelope& section : span.sections) {
                for (const kelvo::Bound* m : {&section.momentLeft, &section.momentRight}) {
                    EXPECT_LE(m->upper, e.moment.upper.maximum.value + slack);
                    EXPECT_GE(m->lower, e.moment.lower.minimum.value - slack);
                }
            }
        }
    }
}

class ExampleExtremes : public testing::TestWithParam<std::string> {};

TEST_P(ExampleExtremes, AgreeWithABruteForceSearch) {
    const kelvo::beamfile::BeamFile file = kelvo::beamfile::readBeamFile(
        std::string(KELVO_SOURCE_DIR) + "/examples/" + GetParam() + ".json");
    std::vector<LimitState> limitStates;
    for (const kelvo::beamfile::FactorSet& set : file.factors) {
        limitStates.push_back({set.name, set.factors});
    }
    expectAgreesWithBruteForce(Model(file.beam), file.hinges, limitStates);
}

INSTANTIATE_TEST_SUITE_P(Examples,
                         ExampleExtremes,
                         testing::Values("bridge_deck",
                                         "elastic_support_settlement",
                                         "hinge_redistribution",
                                         "trapezoidal_couple"));

// Beams of 1 to 3 spans, mostly variable loads of both signs (so that the bounds kink where
// contributions change sign), forces and couples at random places, partial trapezoids, elastic
// supports and end restraints; each with one hinge setting.
Beam randomBeam(unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Beam beam;
    const int n = 1 + static_cast<int>(seed % 3);
    for (int i = 0; i < n; ++i) {
        beam.spans.push_back(
            {3.0 + 7.0 * unit(rng), 2e7 + 2e7 * unit(rng), 2e-3 + 4e-3 * unit(rng)});
    }
    beam.supports.assign(static_cast<std::size_t>(n) + 1, 0.0);
    beam.supports[1] = unit(rng) < 0.5 ? 0.0 : 2e-5 * unit(rng);
    beam.ends = {unit(rng) < 0.5 ? kelvo::kFixedEnd : kelvo::kPinnedEnd, 1e-5 * unit(rng)};
    beam.loads.push_back(Load::uniform(kelvo::kEverySpan, 5.0 + 10.0 * unit(rng)));
    for (int r = 0; r < 8; ++r) {
        const int s = 1 + static_cast<int>(unit(rng) * n) % n;
        const double L = beam.spans[static_cast<std::size_t>(s - 1)].length;
        const Category c = unit(rng) < 0.75 ? Category::variable : Category::permanent;
        const double v = 60.0 * unit(rng) - 20.0;
        switch (r % 4) {
            case 0:
                beam.loads.push_back(Load::point(s, v, L * unit(rng), c));
                break;
            case 1:
                beam.loads.push_back(Load::couple(s, v, L * unit(rng), c));
                break;
            case 2: {
                const double a = 0.6 * L * unit(rng);
                beam.loads.push_back(Load::linear(s, v / 3, -v / 5, a, (L - a) * unit(rng), c));
                break;
            }
            default:
                beam.loads.push_back(Load::uniform(s, v / 4, c));
                break;
        }
    }
    return beam;
}

class RandomExtremes : public testing::TestWithParam<unsigned> {};

TEST_P(RandomExtremes, AgreeWithABruteForceSearch) {
    const Beam beam = randomBeam(GetParam());
    const Model model(beam);
    const auto supports = beam.spans.size() + 1;
    const Hinges settings[] = {{},
                               {HingeMode::redistribution, std::vector<double>(supports, 0.8)},
                               {HingeMode::capacity, std::vector<double>(supports, -40.0)}};
    // An ordinary ultimate set, and one whose favourable factor exceeds the unfavourable, so
    // that the kinks of the factored bounds where the permanent value changes sign turn over.
    const std::vector<LimitState> limitStates{{"ultimate", {1.35, 1.0, 1.5}},
                                              {"odd", {0.9, 1.2, 1.3}}};
    expectAgreesWithBruteForce(model, settings[GetParam() % 3], limitStates);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomExtremes, testing::Range(1U, 9U));

// A beam beyond the C functions' limits (12 spans, 52 loads, a group that spans it, elastic
// supports, capacities): a span in the middle, next to the elastic support.
TEST(LongBeamExtremes, AgreeWithABruteForceSearch) {
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Beam beam;
    constexpr int kSpans = 12;
    for (int i = 0; i < kSpans; ++i) {
        beam.spans.push_back({4.0 + 4.0 * unit(rng), 3e7, 2e-3 + 3e-3 * unit(rng)});
    }
    beam.supports.assign(kSpans + 1, 0.0);
    beam.supports[7] = 1e-5;
    beam.loads.push_back(Load::uniform(kelvo::kEverySpan, 10.0));
    beam.loads.push_back(Load::uniform(kelvo::kEverySpan, 6.0, Category::variable));
    for (int r = 0; beam.loads.size() < 52; ++r) {
        const int s = 1 + r % kSpans;
        const double L = beam.spans[static_cast<std::size_t>(s - 1)].length;
        const double v = 60.0 * unit(rng) - 15.0;
        Load load = r % 3 == 0 ? Load::point(s, v, L * unit(rng), Category::variable)
                    : r % 3 == 1
                        ? Load::couple(s, v, L * unit(rng), Category::variable)
                        : Load::linear(s, v / 4, v / 6, 0.3 * L, 0.5 * L, Category::variable);
        if (r % 7 == 0) {
            load = load.inGroup("crane");
        }
        beam.loads.push_back(load);
    }
    const Model model(beam);
    const Hinges capacities{HingeMode::capacity, std::vector<double>(kSpans + 1, -60.0)};
    expectAgreesWithBruteForce(model, capacities, {{"ultimate", {1.35, 1.0, 1.5}}}, {7});
}

// ---- Span extremes with moving loads ----

kelvo::LoadModel vehicleModel(std::vector<double> axles,
                              std::vector<kelvo::AxleSpacing> spacings,
                              double lane = 0.0) {
    kelvo::LoadModel model;
    model.name = "model";
    model.vehicle = kelvo::Vehicle{"vehicle", std::move(axles), std::move(spacings)};
    model.lane = lane;
    return model;
}

// Two equal axles P at spacing a on a simple span L: the largest moment stands under an axle
// when the span's middle halves the distance between that axle and the resultant, at
// x = L/2 - a/4, and is P (L - a/2)^2 / (2 L): 1306.67 kN m at 14 m for 100 kN, 4 m, 30 m,
// while mid-span (and every section of 12 intervals) gives at most 1300.
TEST(TrafficSpanExtremes, TwoAxlesOnASimpleSpanGiveTheTextbookMaximum) {
    Beam beam = simplySupported(30.0, {});
    beam.traffic.models = {vehicleModel({100.0, 100.0}, {kelvo::AxleSpacing::fixed(4.0)})};
    const Model model(beam);
    const double expected = 100.0 * (30.0 - 2.0) * (30.0 - 2.0) / 60.0;
    const kelvo::Results results = model.results(12);
    const kelvo::SpanExtremes& e = results.extremes[0];
    EXPECT_NEAR(e.moment.upper.maximum.value, expected, 1e-9 * expected);
    EXPECT_NEAR(e.moment.upper.maximum.x, 14.0, 1e-6);
    const kelvo::TrafficSpanExtreme& alone = results.envelopes.traffic.spans[0].extremes.moment.max;
    EXPECT_NEAR(alone.extreme.value, expected, 1e-9 * expected);
    EXPECT_NEAR(alone.x, 14.0, 1e-6);
    EXPECT_EQ(alone.extreme.model, 0);
    // One axle stands at the section, the other 4 m toward the middle.
    const double first = alone.extreme.position;
    const double second = first - alone.extreme.direction * 4.0;
    EXPECT_TRUE(std::fabs(first - 14.0) < 1e-6 || std::fabs(second - 14.0) < 1e-6)
        << first << ", " << second;
    // No placement makes a moment of a simple span hogging: the smallest is 0, with no vehicle
    // named, at every section and over the span, not the rounding of the fitted lines.
    for (const kelvo::TrafficSection& section : results.envelopes.traffic.spans[0].sections) {
        EXPECT_EQ(section.moment.min.value, 0.0) << section.x;
        EXPECT_EQ(section.moment.min.model, -1) << section.x;
    }
    EXPECT_EQ(results.envelopes.traffic.spans[0].extremes.moment.min.extreme.model, -1);
    EXPECT_EQ(e.moment.lower.minimum.value, 0.0);
}

// The extremes of every bound with traffic against a dense brute force over sections, each
// section's traffic value being the exact traverse there: never less severe than any section,
// and no more severe than the brute force allows between its sections.
void expectTrafficExtremesAgree(const Beam& beam, const std::vector<LimitState>& limitStates) {
    const Model model(beam);
    const kelvo::Results results = model.results(12, {}, limitStates);
    constexpr int kDense = 240;
    for (int s = 1; s <= model.spanCount(); ++s) {
        const kelvo::SpanExtremes& e = results.extremes[static_cast<std::size_t>(s - 1)];
        const kelvo::TrafficSpanExtremes& alone =
            results.envelopes.traffic.spans[static_cast<std::size_t>(s - 1)].extremes;
        double upper = -1e300;
        double lower = 1e300;
        double trafficMax = -1e300;
        double trafficMin = 1e300;
        double scale = 0.0;
        for (int i = 0; i <= kDense; ++i) {
            const double x = e.length * i / kDense;
            const kelvo::SectionEnvelope section = model.sectionAt(s, x);
            const kelvo::TrafficBound t =
                model.trafficExtremes(kelvo::ValueAt::section(kelvo::Quantity::momentLeft, s, x));
            for (const kelvo::Bound* m : {&section.momentLeft, &section.momentRight}) {
                upper = std::max(upper, m->upper + t.max.value);
                lower = std::min(lower, m->lower + t.min.value);
                scale = std::max(
                    {scale, std::fabs(m->upper + t.max.value), std::fabs(m->lower + t.min.value)});
            }
            trafficMax = std::max(trafficMax, t.max.value);
            trafficMin = std::min(trafficMin, t.min.value);
        }
        SCOPED_TRACE("span " + std::to_string(s));
        // Between sections 1/240 of the span apart a smooth peak rises by a few 1e-5 of the
        // scale at most.
        const double between = 1e-4 * scale;
        const double exact = 1e-9 * scale;
        EXPECT_GE(e.moment.upper.maximum.value, upper - exact);
        EXPECT_LE(e.moment.upper.maximum.value, upper + between);
        EXPECT_LE(e.moment.lower.minimum.value, lower + exact);
        EXPECT_GE(e.moment.lower.minimum.value, lower - between);
        EXPECT_GE(alone.moment.max.extreme.value, trafficMax - exact);
        EXPECT_LE(alone.moment.max.extreme.value, trafficMax + between);
        EXPECT_LE(alone.moment.min.extreme.value, trafficMin + exact);
        EXPECT_GE(alone.moment.min.extreme.value, trafficMin - between);
        // The extreme's own value is what the model gives at its abscissa.
        const kelvo::SectionEnvelope at = model.sectionAt(s, e.moment.upper.maximum.x);
        const kelvo::TrafficBound t = model.trafficExtremes(
            kelvo::ValueAt::section(kelvo::Quantity::momentLeft, s, e.moment.upper.maximum.x));
        EXPECT_NEAR(std::max(at.momentLeft.upper, at.momentRight.upper) + t.max.value,
                    e.moment.upper.maximum.value, exact);
    }
}

TEST(TrafficSpanExtremes, AgreeWithABruteForceOverSections) {
    const kelvo::LoadModel truck = vehicleModel(
        {35.0, 145.0, 145.0},
        {kelvo::AxleSpacing::fixed(4.3), kelvo::AxleSpacing::range(4.3, 9.0, 0.5)}, 9.3);
    {
        SCOPED_TRACE("simple span");
        Beam beam = simplySupported(25.0, {Load::uniform(1, 20.0)});
        beam.traffic.models = {truck};
        expectTrafficExtremesAgree(beam, {});
    }
    {
        SCOPED_TRACE("two spans");
        Beam beam;
        beam.spans = {{20.0, 3.5e7, 1.5}, {26.0, 3.5e7, 1.5}};
        beam.loads = {Load::uniform(kelvo::kEverySpan, 40.0),
                      Load::uniform(kelvo::kEverySpan, 10.0, Category::variable)};
        beam.traffic.models = {truck};
        expectTrafficExtremesAgree(beam, {{"ultimate", {1.35, 1.0, 1.5, 1.35}}});
    }
    {
        SCOPED_TRACE("three spans on springs");
        Beam beam;
        beam.spans = {{18.0, 3.5e7, 1.2}, {24.0, 3.5e7, 1.2}, {18.0, 3.5e7, 1.2}};
        beam.supports = {0.0, 4e-7, 4e-7, 0.0};
        beam.loads = {Load::uniform(kelvo::kEverySpan, 60.0),
                      Load::point(2, 80.0, 9.0, Category::variable)};
        beam.traffic.models = {
            truck, vehicleModel({300.0, 300.0}, {kelvo::AxleSpacing::fixed(1.2)}, 27.0)};
        expectTrafficExtremesAgree(beam, {});
    }
}

}  // namespace
