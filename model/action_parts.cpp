/*
 * Splits the bounds of a beam with listed actions into one pair of values per action. The
 * constructor sorts the beam's loads by action and decides which actions need a superposition of
 * their own, which one takes the beam's permanent value and which one takes the traffic. The
 * engine then superposes the loads of the own actions one after another, and the results must stay
 * in that order, because fill matches sums[k] to own_[k] by position. addActionParts runs this
 * whole path over the supports and sections of the envelopes.
 */
#include "model/action_parts.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "model/model.h"

namespace kelvo {
namespace {

// A name that is not in the list gives actions.size(), which is out of range for the per-action
// vectors, so callers pass names that the list holds.
std::size_t actionIndex(const std::vector<Action>& actions, const std::string& name) {
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [&name](const Action& a) { return a.name == name; });
    return static_cast<std::size_t>(found - actions.begin());
}

}  // namespace

ActionParts::ActionParts(const ModelState& state, const Hinges& hinges) {
    const Beam& beam = state.beam;
    if (beam.actions.empty()) {
        return;
    }
    const std::vector<Action> actions = modelActions(beam);
    actions_ = actions.size();
    std::transform(actions.begin(), actions.end(), std::back_inserter(kinds_),
                   [](const Action& a) { return a.kind; });
    std::vector<std::vector<engine::Load>> loads(actions_);
    for (std::size_t i = 0; i < beam.loads.size(); ++i) {
        // state.engineLoads runs parallel to beam.loads: entry i is the engine's form of load i,
        // so both are read with the same index.
        loads[actionIndex(actions, beam.loads[i].action)].push_back(state.engineLoads[i]);
    }
    if (!beam.traffic.empty()) {
        traffic_ = static_cast<int>(actionIndex(
            actions, beam.traffic.action.empty() ? kTrafficAction : beam.traffic.action));
    }
    const auto permanentCount = std::count(kinds_.begin(), kinds_.end(), Category::permanent);
    std::string loaded;
    int permanentWithLoads = 0;
    for (std::size_t a = 0; a < actions_; ++a) {
        // A lone permanent action needs no superposition of its own, since the beam's permanent
        // value is already its part; this holds even when it has no loads.
        if (kinds_[a] == Category::permanent && permanentCount == 1) {
            wholePermanent_ = static_cast<int>(a);
            continue;
        }
        if (loads[a].empty()) {
            continue;
        }
        if (kinds_[a] == Category::permanent) {
            ++permanentWithLoads;
            loaded += (loaded.empty() ? "" : ", ") + actions[a].name;
        }
        own_.push_back({a, std::move(loads[a])});
    }
    // A lone permanent action left the loop before the count, so this refusal needs at least two
    // permanent actions that carry loads.
    if (hinges.mode != HingeMode::none && permanentWithLoads > 1) {
        throw InputError("hinges.mode",
                         "the plastic-hinge correction redistributes the permanent moments of "
                         "one action, but the beam has permanent loads in " +
                             std::to_string(permanentWithLoads) + " (" + loaded + ")");
    }
}

void ActionParts::fill(Bound& bound, std::span<const engine::Sums> sums) const {
    // Action a owns slots 2a and 2a + 1: a permanent value goes in the first and leaves the second
    // at 0, a variable action puts its negative extreme first and its positive one second. With
    // one permanent action, one loaded variable action and the traffic's action in that order,
    // slots 0, 2 to 3 and 4 to 5 are filled.
    bound.actions.assign(2 * actions_, 0.0);
    if (wholePermanent_ >= 0) {
        bound.actions[2 * static_cast<std::size_t>(wholePermanent_)] = bound.permanent;
    }
    for (std::size_t k = 0; k < own_.size(); ++k) {
        const std::size_t a = own_[k].action;
        if (kinds_[a] == Category::permanent) {
            bound.actions[2 * a] = sums[k].permanent;
        } else {
            bound.actions[2 * a] = sums[k].negative;
            bound.actions[2 * a + 1] = sums[k].positive;
        }
    }
    if (traffic_ >= 0) {
        const auto t = static_cast<std::size_t>(traffic_);
        // Added rather than assigned, because the traffic's action may also hold ordinary loads
        // whose sums were stored just above.
        bound.actions[2 * t] += bound.negativeTraffic;
        bound.actions[2 * t + 1] += bound.positiveTraffic;
    }
}

std::vector<engine::Superposition> superposeActions(const ModelState& state,
                                                    const ActionParts& parts,
                                                    std::span<const engine::SectionPoint> points) {
    std::vector<engine::Superposition> result;
    result.reserve(parts.ownCount());
    for (std::size_t k = 0; k < parts.ownCount(); ++k) {
        try {
            result.push_back(engine::superpose(*state.solver, parts.ownLoads(k), {}, points));
        } catch (const engine::Refusal& refusal) {
            // The engine's refusal is passed on as an InputError with the same item and rule, so
            // callers handle one exception type.
            throw InputError(refusal.item(), refusal.rule());
        }
    }
    return result;
}

std::vector<engine::PointSuperposition> pointSuperposeActions(const ModelState& state,
                                                              const ActionParts& parts,
                                                              int intervals) {
    std::vector<engine::PointSuperposition> result;
    result.reserve(parts.ownCount());
    for (std::size_t k = 0; k < parts.ownCount(); ++k) {
        try {
            result.emplace_back(state.solver, parts.ownLoads(k), engine::HingeInput{}, intervals);
        } catch (const engine::Refusal& refusal) {
            throw InputError(refusal.item(), refusal.rule());
        }
    }
    return result;
}

void addActionParts(const ModelState& state, const Hinges& hinges, Envelopes& envelopes) {
    const ActionParts parts(state, hinges);
    if (parts.empty()) {
        return;
    }
    const std::vector<engine::SectionPoint> points =
        engine::equalSections(*state.solver, envelopes.sections);
    const std::vector<engine::Superposition> sums = superposeActions(state, parts, points);
    std::vector<engine::Sums> at(sums.size());
    auto fill = [&](Bound& bound, auto pick) {
        std::transform(sums.begin(), sums.end(), at.begin(), pick);
        parts.fill(bound, at);
    };
    for (std::size_t j = 0; j < envelopes.supports.size(); ++j) {
        SupportEnvelope& support = envelopes.supports[j];
        fill(support.reaction,
             [j](const engine::Superposition& s) { return s.supports[j].reaction; });
        fill(support.moment, [j](const engine::Superposition& s) { return s.supports[j].moment; });
        fill(support.settlement,
             [j](const engine::Superposition& s) { return s.supports[j].settlement; });
    }
    // p counts on across the spans and is not reset, so points has to list the sections span by
    // span in the order these loops visit them.
    std::size_t p = 0;
    for (SpanEnvelope& span : envelopes.spans) {
        for (SectionEnvelope& section : span.sections) {
            fill(section.momentLeft,
                 [p](const engine::Superposition& s) { return s.points[p].momentLeft; });
            fill(section.momentRight,
                 [p](const engine::Superposition& s) { return s.points[p].momentRight; });
            fill(section.shearLeft,
                 [p](const engine::Superposition& s) { return s.points[p].shearLeft; });
            fill(section.shearRight,
                 [p](const engine::Superposition& s) { return s.points[p].shearRight; });
            fill(section.deflection,
                 [p](const engine::Superposition& s) { return s.points[p].deflection; });
            ++p;
        }
    }
}

}  // namespace kelvo
