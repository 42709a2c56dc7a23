// The model's typed results beyond the envelopes: the extremes of every span over its whole
// length, from the engine's superposition kept for values at any abscissa, and the envelopes
// and extremes together.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/action_parts.h"
#include "model/extremes.h"
#include "model/model.h"
#include "model/traffic/traffic.h"
#include "model/unit_force_response.h"

namespace kelvo {
namespace {

// Finds where along each span the moment, shear and deflection are least and greatest, and joins
// these extremes to the envelopes at the sections. extremesOf takes each span through stages:
// exact extremes of the engine's polynomials, then a search with traffic added, then the factored
// bounds of combinations; the abscissae found by one stage seed the next search. TrafficAt keeps
// the traffic's sections of a span, so the later stages reuse them. addTrafficSpanExtremes runs
// the same search for the traffic alone. Model::results checks its arguments, feeds one
// superposition to both envelopes and extremes, and lastly widens the extremes to cover the
// sections.
SpanPoint pointOf(const engine::PointSums& sums) {
    const Bound deflection = boundOf(sums.deflection);
    return {{boundOf(sums.momentLeft), boundOf(sums.shearLeft), deflection},
            {boundOf(sums.momentRight), boundOf(sums.shearRight), deflection}};
}

// One value stands for all, so this holds only for extremes that carry the NaN mark throughout. An
// infinity in a single factored value is not seen here.
bool isFinite(const SpanExtremes& e) {
    // Extremes that met a value that is not finite hold NaN in every value.
    return !std::isnan(e.moment.permanent.minimum.value);
}

// The traffic's extremes at any section of one span, each section fitted and traversed once
// however often a search asks for it.
class TrafficAt {
public:
    // Keeps references only: the response and the traffic must outlive this object.
    TrafficAt(const traffic::UnitForceResponse& response, const Traffic& traffic, int span)
        : response_(response), traffic_(traffic), span_(span) {}

    // The returned reference stays valid while further sections are added, because std::map does
    // not move its elements. The key is the exact double, so two abscissae that differ in the last
    // bit are traversed separately.
    const TrafficSection& operator()(double x) {
        auto found = cache_.find(x);
        if (found == cache_.end()) {
            found =
                cache_.emplace(x, traffic::sectionEnvelope(response_, traffic_, span_, x)).first;
        }
        return found->second;
    }

private:
    const traffic::UnitForceResponse& response_;
    const Traffic& traffic_;
    int span_;
    std::map<double, TrafficSection> cache_;
};

// Both sides get the same traffic extremes; a difference between left and right of the section
// comes from the point passed in.
SpanPoint withTraffic(SpanPoint point, const TrafficSection& t) {
    for (SpanValues* side : {&point.left, &point.right}) {
        addTrafficTo(side->moment, t.moment);
        addTrafficTo(side->shear, t.shear);
        addTrafficTo(side->deflection, t.deflection);
    }
    return point;
}

// The abscissae a search of the bounds with traffic starts from: the span's breakpoints and
// where the bounds without traffic are extreme.
std::vector<double> searchPoints(std::vector<double> points, const SpanExtremes& e) {
    // A value gives four abscissae for its unfactored bounds and four more for each limit state.
    // With two limit states that is 3 x (4 + 8) = 36 points on top of the breakpoints.
    for (const ValueExtremes* value : {&e.moment, &e.shear, &e.deflection}) {
        for (const BoundExtremes* b : {&value->lower, &value->upper}) {
            points.push_back(b->minimum.x);
            points.push_back(b->maximum.x);
        }
        for (const FactoredExtremes& f : value->factored) {
            for (const BoundExtremes* b : {&f.lower, &f.upper}) {
                points.push_back(b->minimum.x);
                points.push_back(b->maximum.x);
            }
        }
    }
    // An extreme that lies on a breakpoint, or is shared by several bounds, would otherwise appear
    // more than once. Only exactly equal abscissae are merged.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// The bounds with traffic are no longer polynomials: they are searched, from the static
// extremes, over the exact traffic extremes at each section the search asks for. The permanent
// bounds keep their exact static extremes.
SpanExtremes addTrafficExtremes(const SpanExtremes& staticExtremes,
                                const engine::SpanPolynomials& polys,
                                std::vector<double> breakpoints,
                                TrafficAt& trafficAt,
                                std::span<const LimitState> limitStates) {
    // The static part comes from the polynomials and the traffic part from the cache, so asking
    // again for the same x costs no second traverse.
    const SpanSampler sample = [&polys, &trafficAt](double x) {
        return withTraffic(staticPointAt(polys, x), trafficAt(x));
    };
    SpanExtremes e =
        findSpanExtremes(staticExtremes.span, staticExtremes.length,
                         searchPoints(std::move(breakpoints), staticExtremes), sample, limitStates);
    e.moment.permanent = staticExtremes.moment.permanent;
    e.shear.permanent = staticExtremes.shear.permanent;
    e.deflection.permanent = staticExtremes.deflection.permanent;
    return e;
}

// Does not return: a path that finds no more telling error ends in the last throw. The static sums
// are evaluated again at the abscissa stored with the moment's permanent minimum, which must
// therefore hold a usable x even when its value is NaN.
void throwNotFinite(const Model& model,
                    const engine::PointSuperposition& sums,
                    const SpanExtremes& e,
                    const Hinges& hinges,
                    const std::vector<LimitState>& limitStates) {
    // The values where the extremes failed: the envelopes name what makes the unfactored ones
    // infinite, the factored check the factor; a value that overflows between the sections
    // alone is refused with its place.
    const int s = e.span;
    const double x = e.moment.permanent.minimum.x;
    const SpanPoint point = pointOf(sums.valuesAt(s, x));
    for (const SpanValues* side : {&point.left, &point.right}) {
        for (const auto& [name, bound] :
             {std::pair{"moment", &side->moment}, std::pair{"shear", &side->shear},
              std::pair{"deflection", &side->deflection}}) {
            const std::string where = std::string("the ") + name + " of span " + std::to_string(s) +
                                      " at x = " + formatNumber(x);
            if (!kelvo::isFinite(*bound)) {
                // Called for the error it may throw, so its result is dropped. If it returns
                // normally, the message below names the value and its place.
                static_cast<void>(model.envelopes(kMaxSections, hinges));
                throw InputError("spans", "the results are not finite numbers: " + where +
                                              " exceeds the range of a double");
            }
            checkFactoredBound(*bound, limitStates, where);
        }
    }
    throw InputError("spans", "the results are not finite numbers: the values of span " +
                                  std::to_string(s) + " at x = " + formatNumber(x) +
                                  " exceed the range of a double");
}

// Whether the factored bounds are those of combinations (of a beam's actions, or with a leading
// rule): no longer one linear form of the permanent and variable sums, they are searched.
bool factoredByCombination(const Beam& beam, const std::vector<LimitState>& limitStates) {
    // When this is false, the factored bounds stay with the unfactored ones in the first stages of
    // extremesOf, and the whole combination stage is skipped.
    return !beam.actions.empty() ||
           std::any_of(limitStates.begin(), limitStates.end(),
                       [](const LimitState& l) { return l.factors.combination != nullptr; });
}

// The leading action and governing combination of every factored extreme, from the bounds of
// its value on each side of its abscissa (the side that gives its value): partsAt(x, value,
// side) with value 0 moment, 1 shear, 2 deflection and side -1 or +1.
void annotateFactored(SpanExtremes& e,
                      const std::function<Bound(double, int, int)>& partsAt,
                      const std::vector<LimitState>& limitStates) {
    // Extremes of several bounds share their abscissa.
    std::map<std::tuple<double, int, int>, Bound> cache;
    for (auto [value, q] :
         {std::pair{&e.moment, 0}, std::pair{&e.shear, 1}, std::pair{&e.deflection, 2}}) {
        // Entry k of factored belongs to entry k of limitStates: the extremes must have been found
        // with this same list, in the same order.
        for (std::size_t k = 0; k < value->factored.size(); ++k) {
            FactoredExtremes& f = value->factored[k];
            for (auto [extreme, lower] :
                 {std::pair{&f.lower.minimum, true}, std::pair{&f.lower.maximum, true},
                  std::pair{&f.upper.minimum, false}, std::pair{&f.upper.maximum, false}}) {
                double nearest = 0.0;
                for (int side : {-1, 1}) {
                    // The key leaves out the limit state and the bound, since the cached parts are
                    // still without factors; the factors are applied after the lookup.
                    const auto key = std::tuple{extreme->x, q, side};
                    auto cached = cache.find(key);
                    if (cached == cache.end()) {
                        cached = cache.emplace(key, partsAt(extreme->x, q, side)).first;
                    }
                    const FactoredBound fb = factored(cached->second, limitStates[k].factors);
                    const double v = lower ? fb.lower : fb.upper;
                    // The left side is taken first without a test, which gives nearest its first
                    // real value; the right side replaces it only when strictly closer. For an
                    // extreme of 12 with bounds of 10 on the left and 12 on the right, the
                    // distances are 2 and 0, so the right side names the action. On a tie the left
                    // side stays.
                    if (side < 0 || std::fabs(v - extreme->value) < nearest) {
                        nearest = std::fabs(v - extreme->value);
                        extreme->leading = lower ? fb.leadingLower : fb.leadingUpper;
                        extreme->governing = lower ? fb.governingLower : fb.governingUpper;
                    }
                }
            }
        }
    }
}

// Returns one entry per span, in span order. The sums must come from the same state and hinges as
// the ones passed here, because the parts of the actions are superposed from those and combined
// with the sums.
std::vector<SpanExtremes> extremesOf(const Model& model,
                                     const ModelState& state,
                                     const engine::PointSuperposition& sums,
                                     const Hinges& hinges,
                                     const std::vector<LimitState>& limitStates) {
    const Beam& beam = model.beam();
    const Traffic& traffic = beam.traffic;
    std::optional<EngineUnitForce> response;
    if (!traffic.empty()) {
        // Built from the beam already factored for the static sums, so traffic and static loads
        // act on the same system. It stays empty without traffic, and later tests of response rely
        // on that.
        response.emplace(sums.factoredBeam());
    }
    // Combinations: the exact extremes of the bounds without factors, then a search of the
    // factored ones over the parts of each action.
    const bool combinations = factoredByCombination(beam, limitStates);
    const std::vector<LimitState> noFactors;
    // With combinations the first two stages get an empty list and look for unfactored bounds
    // alone; the factored ones are left to the combination stage, which uses the full limitStates.
    const std::vector<LimitState>& exactSets = combinations ? noFactors : limitStates;
    const ActionParts parts(state, hinges);
    const std::vector<engine::PointSuperposition> actionSums =
        pointSuperposeActions(state, parts, kMaxSections);
    // Sized once and refilled for each span. byAction keeps pointers to these elements, so the
    // vector must not grow while a span is being worked on.
    std::vector<engine::SpanPolynomials> actionPolys(actionSums.size());

    std::vector<std::vector<double>> allBreakpoints = spanBreakpoints(beam);
    std::vector<SpanExtremes> result;
    result.reserve(static_cast<std::size_t>(model.spanCount()));
    engine::SpanPolynomials polys;
    for (int s = 1; s <= model.spanCount(); ++s) {
        // Spans are numbered from 1 but stored from 0: span 1 reads beam.spans[0].
        const double length = beam.spans[static_cast<std::size_t>(s - 1)].length;
        // Each span's list is used in one pass of the loop only, so it can be moved out.
        std::vector<double> breakpoints =
            std::move(allBreakpoints[static_cast<std::size_t>(s - 1)]);
        sums.polynomials(s, breakpoints, polys);
        SpanExtremes found = staticSpanExtremes(s, length, polys, exactSets);
        if (!isFinite(found)) {
            throwNotFinite(model, sums, found, hinges, limitStates);
        }
        // Created anew for each span, because the cache is keyed by x alone: x = 0 of span 2 is a
        // different section from x = 0 of span 1.
        std::optional<TrafficAt> trafficAt;
        if (response) {
            trafficAt.emplace(*response, traffic, s);
            found = addTrafficExtremes(found, polys, breakpoints, *trafficAt, exactSets);
            if (!isFinite(found)) {
                throwNotFinite(model, sums, found, hinges, limitStates);
            }
        }
        if (combinations) {
            for (std::size_t k = 0; k < actionSums.size(); ++k) {
                actionSums[k].polynomials(s, breakpoints, actionPolys[k]);
            }
            ActionPolynomials byAction;
            byAction.polys = &polys;
            byAction.actions = parts.empty() ? modelActions(beam).size() : parts.actionCount();
            // The permanent part of the whole sums goes to action 0 when the actions are not
            // split, else to the action that wholePermanent names; a negative answer adds none.
            // The two vectors run in parallel, so each push to permanent needs its partner in
            // permanentAction.
            if (parts.empty() || parts.wholePermanent() >= 0) {
                byAction.permanent.push_back(&polys);
                byAction.permanentAction.push_back(
                    parts.empty() ? 0 : static_cast<std::size_t>(parts.wholePermanent()));
            }
            for (std::size_t k = 0; k < actionSums.size(); ++k) {
                if (parts.ownIsPermanent(k)) {
                    byAction.permanent.push_back(&actionPolys[k]);
                    byAction.permanentAction.push_back(parts.ownAction(k));
                }
            }
            // The index of the action that receives the traffic. A negative answer is raised to 0
            // before the cast, which would turn it into a huge index; the index is used only when
            // the span has traffic.
            const std::size_t trafficPart =
                parts.empty() ? 2 : static_cast<std::size_t>(std::max(0, parts.trafficAction()));
            const SpanSampler sample = [&](double x) {
                SpanPoint point = actionPointAt(byAction, x);
                if (!trafficAt) {
                    return point;
                }
                const TrafficSection& t = (*trafficAt)(x);
                point = withTraffic(point, t);
                for (SpanValues* side : {&point.left, &point.right}) {
                    for (Bound* b : {&side->moment, &side->shear, &side->deflection}) {
                        // Each action owns two neighbouring entries, the negative sum and then the
                        // positive one: action 2 has entries 4 and 5. Without this step the
                        // traffic would be in the point's totals but missing from the parts that
                        // the combinations weigh.
                        b->actions[2 * trafficPart] += b->negativeTraffic;
                        b->actions[2 * trafficPart + 1] += b->positiveTraffic;
                    }
                }
                return point;
            };
            // Starts as a copy, so the unfactored extremes already found are kept when no traffic
            // calls for a new search.
            SpanExtremes searched = found;
            if (trafficAt) {
                // With traffic the bounds are no polynomials: searched over the sections.
                searched = findSpanExtremes(s, length, searchPoints(breakpoints, found), sample,
                                            limitStates);
                if (!isFinite(searched)) {
                    throwNotFinite(model, sums, searched, hinges, limitStates);
                }
                // Only the factored extremes of this search are wanted. The unfactored ones are
                // put back from the earlier stage, after the test above has read the NaN mark from
                // the search's own values.
                for (auto [into, from] : {std::pair{&searched.moment, &found.moment},
                                          std::pair{&searched.shear, &found.shear},
                                          std::pair{&searched.deflection, &found.deflection}}) {
                    into->permanent = from->permanent;
                    into->lower = from->lower;
                    into->upper = from->upper;
                }
            } else {
                combinationSpanExtremes(byAction, limitStates, searched);
                // The factored values are tested one by one here, and std::isfinite rejects
                // infinities as well as NaN.
                for (const ValueExtremes* v :
                     {&searched.moment, &searched.shear, &searched.deflection}) {
                    for (const FactoredExtremes& f : v->factored) {
                        for (const Extreme* x : {&f.lower.minimum, &f.lower.maximum,
                                                 &f.upper.minimum, &f.upper.maximum}) {
                            if (!std::isfinite(x->value)) {
                                throwNotFinite(model, sums, searched, hinges, limitStates);
                            }
                        }
                    }
                }
            }
            // The parts must come from the same source as the extremes: the sampler where traffic
            // was searched, the polynomials of the actions where it was not. Otherwise the bound
            // recomputed at an abscissa would not match the extreme it is compared with.
            if (trafficAt) {
                annotateFactored(
                    searched,
                    [&sample](double x, int q, int side) {
                        const SpanPoint point = sample(x);
                        const SpanValues& v = side < 0 ? point.left : point.right;
                        return q == 0 ? v.moment : q == 1 ? v.shear : v.deflection;
                    },
                    limitStates);
            } else {
                annotateFactored(
                    searched,
                    [&byAction](double x, int q, int side) {
                        return actionPartsAt(byAction, x, q, side);
                    },
                    limitStates);
            }
            found = std::move(searched);
        }
        result.push_back(std::move(found));
    }
    return result;
}

}  // namespace

// Fills the extremes of each span in place, from the traffic without any static load. Without
// traffic the envelopes are left as they were.
void addTrafficSpanExtremes(const ModelState& state,
                            const Traffic& traffic,
                            TrafficEnvelopes& envelopes) {
    if (traffic.empty()) {
        return;
    }
    const EngineUnitForce response(*state.solver);
    for (TrafficSpan& span : envelopes.spans) {
        TrafficAt trafficAt(response, traffic, span.span);
        // The traffic has one set of extremes per section, so the same values serve as both sides
        // of the point.
        const SpanSampler sample = [&trafficAt](double x) {
            const TrafficSection& t = trafficAt(x);
            SpanValues v;
            addTrafficTo(v.moment, t.moment);
            addTrafficTo(v.shear, t.shear);
            addTrafficTo(v.deflection, t.deflection);
            return SpanPoint{v, v};
        };
        // There are no static extremes to start from, so the search is given just the two ends of
        // the span. The empty list of limit states asks for no factored bounds.
        const std::vector<double> ends{0.0, span.length};
        const SpanExtremes found = findSpanExtremes(span.span, span.length, ends, sample, {});
        // The search yields a place and a plain value; the traffic's section is read again at that
        // place for the full extreme, as the envelopes hold it.
        auto extreme = [&](const Extreme& at, bool maximum, auto pick) {
            const TrafficSection& t = trafficAt(at.x);
            return TrafficSpanExtreme{at.x, maximum ? pick(t).max : pick(t).min};
        };
        auto moment = [](const TrafficSection& t) -> const TrafficBound& { return t.moment; };
        auto shear = [](const TrafficSection& t) -> const TrafficBound& { return t.shear; };
        auto deflection = [](const TrafficSection& t) -> const TrafficBound& {
            return t.deflection;
        };
        TrafficSpanExtremes& e = span.extremes;
        e.moment = {extreme(found.moment.lower.minimum, false, moment),
                    extreme(found.moment.upper.maximum, true, moment)};
        e.shear = {extreme(found.shear.lower.minimum, false, shear),
                   extreme(found.shear.upper.maximum, true, shear)};
        e.deflection = {extreme(found.deflection.lower.minimum, false, deflection),
                        extreme(found.deflection.upper.maximum, true, deflection)};
        // Never less severe than a section of the envelopes.
        for (const TrafficSection& t : span.sections) {
            for (const auto& [bound, pair] :
                 {std::pair{&t.moment, &e.moment}, std::pair{&t.shear, &e.shear},
                  std::pair{&t.deflection, &e.deflection}}) {
                // Strict, so a tie keeps the extreme that was searched. With a searched minimum of
                // -80, a section at -82 replaces both the place and the value, while one at -80
                // changes nothing.
                if (bound->min.value < pair->min.extreme.value) {
                    pair->min = {t.x, bound->min};
                }
                if (bound->max.value > pair->max.extreme.value) {
                    pair->max = {t.x, bound->max};
                }
            }
        }
    }
}

// The limit states are checked before the superposition is run. With no sections given, the
// extremes are returned as searched and are not widened.
std::vector<SpanExtremes> Model::extremes(const Hinges& hinges,
                                          const std::vector<LimitState>& limitStates) const {
    checkLimitStates(impl_->beam, limitStates);
    return extremesOf(*this, *impl_, pointSuperposition(*impl_, hinges), hinges, limitStates);
}

Results Model::results(int sections,
                       const Hinges& hinges,
                       const std::vector<LimitState>& limitStates) const {
    checkIntervals(sections);
    checkLimitStates(impl_->beam, limitStates);
    // One superposition for both: the envelopes at the sections and the extremes between them.
    engine::Superposition atSections;
    // Fills atSections as well as returning the sums, so it has to run before envelopesFrom reads
    // them.
    const engine::PointSuperposition sums =
        pointSuperposition(*impl_, hinges, sections, &atSections);
    Results results{envelopesFrom(*this, *impl_, sections, hinges, atSections), {}};
    // Comes before the search of the extremes, so a factored bound refused at a section stops the
    // call before that longer work.
    checkFactoredEnvelopes(results.envelopes, limitStates);
    results.extremes = extremesOf(*this, *impl_, sums, hinges, limitStates);
    // A summary is never less severe than the values it summarises.
    for (std::size_t s = 0; s < results.extremes.size(); ++s) {
        // The extremes and the envelopes' spans are both stored in span order from 0, so index s
        // means the same span in each.
        for (const SectionEnvelope& section : results.envelopes.spans[s].sections) {
            includeSection(results.extremes[s], section, limitStates);
        }
    }
    return results;
}

}  // namespace kelvo
