// Internal header of the C++ interface: the model's state, the checks of a beam and of a hinge
// setting, and the number format of the messages.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/kelvo.hpp"
#include "model/engine/engine.h"
#include "spans/analyses.h"

namespace kelvo {

// The shortest decimal text that reads back as the same double ("6", "7.5", "1e+12").
std::string formatNumber(double value);

// The checked beam, its factored band for the engine, and, for a beam within the limits of the
// C functions' layout, what their analyses read of it (the views in that layout).
struct ModelState {
    Beam beam;
    int n = 0;
    int m = 0;
    std::shared_ptr<const engine::Beam> solver;
    std::vector<engine::Load> engineLoads;
    bool cLayout = false;  // within 10 spans and 50 loads
    bool cMatrix = false;  // and the C functions inverted its matrix
    std::size_t size = 0;  // n+1 slots of a span or support array
    std::array<double, kSupportSlots> spanLength{};
    std::array<double, kSupportSlots> modulus{};
    std::array<double, kSupportSlots> inertia{};
    std::array<double, kSupportSlots> supportFlex{};
    std::array<double, kSupportSlots> flexLeft{};
    std::array<double, kSupportSlots> flexCross{};
    std::array<double, kSupportSlots> flexRight{};
    std::array<double, kSupportSlots> spanStiffness{};
    std::vector<double> matrix;
    std::vector<double> loads;  // rows 0..m of kRowSize doubles

    [[nodiscard]] AnalysisBeam analysisBeam() const {
        return {n,
                matrix,
                std::span(flexLeft).first(size),
                std::span(flexCross).first(size),
                std::span(flexRight).first(size),
                std::span(spanStiffness).first(size),
                std::span(spanLength).first(size),
                std::span(supportFlex).first(size)};
    }
};

struct Model::Impl : ModelState {};

// The engine's superposition of a model's beam kept for values at any abscissa (the extremes'
// search); checks the hinges as the envelopes do.
engine::PointSuperposition pointSuperposition(const ModelState& state,
                                              const Hinges& hinges,
                                              int intervals = kMaxSections,
                                              engine::Superposition* atSections = nullptr);

// The envelopes of a model at `sections` intervals from the superposition at those sections
// (the traffic added, every value checked finite).
Envelopes envelopesFrom(const Model& model,
                        const ModelState& state,
                        int sections,
                        const Hinges& hinges,
                        const engine::Superposition& sums);

// Every rule of a beam, in the order of its fields; throws InputError at the first one broken.
void checkBeam(const Beam& beam);
// The rules of the beam's traffic (spans already checked).
void checkBeamTraffic(const Beam& beam);

// Checks a hinge setting for a beam of spanCount spans: its mode, one finite coefficient per
// support 0..n.
void checkHinges(const Hinges& hinges, int spanCount);

// The hinge state of one analysis by the C functions of a beam of spanCount spans (at most 10):
// mode and 11 coefficients, the slots beyond support n padded; throws InputError for a wrong
// count or a non-finite value.
HingeState hingeStateOf(const Hinges& hinges, int spanCount);

// Checks an interval count of the span analysis in the C functions' layout (1..12).
void checkSections(int sections);

// Checks an interval count of the envelopes (1 or more).
void checkIntervals(int sections);

// Checks the partial factors of each limit state: finite, 0 or more; on a beam with actions,
// each a combination of its actions.
void checkLimitStates(const Beam& beam, std::span<const LimitState> limitStates);
// Checks a compiled combination: one factor per action of the beam, each finite, 0 or more.
void checkCombination(const CombinationFactors& c, std::size_t actions, const std::string& set);

// The bound of the engine's sums: lower bound = permanent + negative, upper = permanent + positive.
inline Bound boundOf(const engine::Sums& sums) {
    return {sums.permanent,
            sums.permanent + sums.negative,
            sums.permanent + sums.positive,
            sums.negative,
            sums.positive,
            0.0,
            0.0,
            {}};
}

// Traffic is a variable action: its extremes join the lower and upper bounds. The values just
// left and just right of a section share the traffic's moment and shear extremes; an elastic
// support settles by its flexibility times the reaction (factor).
inline void addTrafficTo(Bound& bound, const TrafficBound& traffic, double factor = 1.0) {
    double low = factor * traffic.min.value;
    double high = factor * traffic.max.value;
    if (factor < 0.0) {
        std::swap(low, high);
    }
    bound.negativeTraffic = low;
    bound.positiveTraffic = high;
    bound.lower += low;
    bound.upper += high;
}

// Each span's absolute extremes under the traffic alone (TrafficSpan::extremes), from the
// traffic's values at any section of the span (the sections of the envelopes already in
// `envelopes`).
void addTrafficSpanExtremes(const ModelState& state,
                            const Traffic& traffic,
                            TrafficEnvelopes& envelopes);

// The results of a beam are finite numbers or refused: these checks run at the end of the
// analyses and throw InputError with the rule "the results are not finite numbers: ...".

// Refuses a span whose flexibility L^3 / (E I), the scale of its deflection under a unit load,
// does not fit a double: no load gives it finite results.
void checkSpanFlexibilities(const Beam& beam);

// Every part of the bound is a finite number.
bool isFinite(const Bound& bound);

// Refuses envelopes that hold a value that is not finite, naming what makes it so: a span too
// soft for its flexibility to fit a double, else the one load that alone gives such values
// (found by analysing the beam under each load on its own through `analyse`), else the loads
// together. The analyses of the parts are not checked themselves.
void checkFiniteEnvelopes(const Beam& beam,
                          const Envelopes& envelopes,
                          const std::function<Envelopes(const Beam&)>& analyse);

// Refuses a bound whose factored bounds under one of the limit states are not finite (the bound
// itself being finite), naming the factor that overflows; `where` says which value it is ("the
// moment of span 1 at x = 3.6").
void checkFactoredBound(const Bound& bound,
                        std::span<const LimitState> limitStates,
                        const std::string& where);

// checkFactoredBound for every value of the envelopes.
void checkFactoredEnvelopes(const Envelopes& envelopes, std::span<const LimitState> limitStates);

}  // namespace kelvo
