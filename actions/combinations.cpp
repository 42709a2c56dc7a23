// Actions and their combinations: the actions of a beam in the order of its results' parts,
// combinations compiled against them, and the factored bounds of a combination.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "actions/number_text.h"
#include "kelvo/kelvo.hpp"

namespace kelvo {
namespace {

// Turns the actions of a beam into an ordered list, compiles combinations into factors that follow
// that list, and applies them to bounds. modelActions fixes the order, both combinationFactors
// overloads build an ActionFactor per entry of it, and partsOf reads the parts of a bound by the
// same index, so a bound and its factors must come from the same action order. envelopeFactors
// collects compiled combinations in worstOf, and combined then evaluates each of them and keeps
// the worse value per side. Names and factors that don't fit raise InputError with the path of the
// offending field.
double psiOf(const Action& action, Psi psi) {
    switch (psi) {
        case Psi::psi0:
            return action.psi0;
        case Psi::psi1:
            return action.psi1;
        case Psi::psi2:
            return action.psi2;
        case Psi::none:
            break;
    }
    // Psi::none leaves the partial factor it multiplies unchanged.
    return 1.0;
}

void requireFactor(const std::string& item, double factor) {
    // Zero passes, which switches an action off; NaN, infinities and negative values throw.
    if (!(std::isfinite(factor) && factor >= 0.0)) {
        throw InputError(item,
                         actions::numberText(factor) + " is not a finite factor of 0 or more");
    }
}

// Gives the first match, or -1 when the name is absent, so callers test the sign before converting
// to an unsigned index.
std::ptrdiff_t findAction(const std::vector<Action>& actions, const std::string& name) {
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [&name](const Action& a) { return a.name == name; });
    return found == actions.end() ? -1 : found - actions.begin();
}

std::string actionList(const std::vector<Action>& actions, Category kind) {
    std::string names;
    for (const Action& a : actions) {
        if (a.kind == kind) {
            names += (names.empty() ? "" : ", ") + a.name;
        }
    }
    return names.empty() ? "none" : names;
}

// The index of the action `name` of the kind wanted; InputError naming `item` otherwise.
std::size_t actionOf(const std::vector<Action>& actions,
                     const std::string& name,
                     Category kind,
                     const std::string& item) {
    const std::ptrdiff_t a = findAction(actions, name);
    const std::string kindName = categoryName(kind);
    if (a < 0) {
        throw InputError(item, "the beam has no action \"" + name + "\" (its " + kindName +
                                   " actions: " + actionList(actions, kind) + ")");
    }
    const Action& action = actions[static_cast<std::size_t>(a)];
    if (action.kind != kind) {
        throw InputError(item, "\"" + name + "\" is a " + categoryName(action.kind) +
                                   " action; this factor is for " + kindName + " actions (" +
                                   actionList(actions, kind) + ")");
    }
    return static_cast<std::size_t>(a);
}

// The parts of action a of a bound: (value, 0) of a permanent action, (negative, positive) of a
// variable one. Without parts the bound's fields are those of the default actions: permanent,
// variable, traffic.
std::pair<double, double> partsOf(const Bound& bound, std::size_t a) {
    // Action a owns elements 2a and 2a + 1, so action 2 reads elements 4 and 5. An action past the
    // end of the stored parts contributes zeros.
    if (!bound.actions.empty()) {
        return a * 2 + 1 < bound.actions.size()
                   ? std::pair{bound.actions[2 * a], bound.actions[2 * a + 1]}
                   : std::pair{0.0, 0.0};
    }
    switch (a) {
        case 0:
            return {bound.permanent, 0.0};
        case 1:
            return {bound.negativeVariable, bound.positiveVariable};
        case 2:
            return {bound.negativeTraffic, bound.positiveTraffic};
        default:
            return {0.0, 0.0};
    }
}

// One bound of a combination (direction -1 lower, +1 upper) and its leading action.
std::pair<double, int> combinedBound(const Bound& bound,
                                     const CombinationFactors& c,
                                     double direction) {
    // First sums every variable part as accompanying, then adds the one extra that hurts most. For
    // the upper bound with a permanent part 10 at 1.35 and variable parts 4 and 6 (leading 1.5,
    // accompanying 1.05), the sum is 13.5 + 4.2 + 6.3 = 24; the extras are 1.8 and 2.7, so the
    // second variable action leads and the bound is 26.7.
    double sum = 0.0;
    double bestExtra = 0.0;
    int leading = -1;
    bool anyVariable = false;
    for (std::size_t a = 0; a < c.actions.size(); ++a) {
        const ActionFactor& f = c.actions[a];
        const auto [first, second] = partsOf(bound, a);
        if (f.kind == Category::permanent) {
            // The same permanent part enters both bounds whole, so its sign against the direction
            // picks the factor: +10 is unfavourable for the upper bound and favourable for the
            // lower.
            const bool unfavourable = direction < 0.0 ? first < 0.0 : first > 0.0;
            sum += (unfavourable ? f.unfavourable : f.favourable) * first;
            continue;
        }
        const double part = direction < 0.0 ? first : second;
        sum += f.accompanying * part;
        // An action with no part on this side can't lead; if none has one, leading stays -1 and no
        // extra is added.
        if (c.leadingRule && part != 0.0) {
            // Leading instead of accompanying: the worse by (leading - accompanying) * part.
            const double extra = (f.leading - f.accompanying) * part;
            // The first candidate is taken even when its extra relieves the bound, so one action
            // leads even if the leading factor is the smaller. Multiplying by direction makes the
            // more negative extra win for the lower bound; a tie keeps the earlier action.
            if (!anyVariable || direction * extra > direction * bestExtra) {
                bestExtra = extra;
                leading = static_cast<int>(a);
            }
            anyVariable = true;
        }
    }
    return {sum + bestExtra, leading};
}

}  // namespace

// The two sides are judged separately, so different members may govern the lower and the upper
// bound.
FactoredBound combined(const Bound& bound, const CombinationFactors& combination) {
    if (!combination.worstOf.empty()) {
        FactoredBound worst;
        for (std::size_t k = 0; k < combination.worstOf.size(); ++k) {
            const FactoredBound f = combined(bound, combination.worstOf[k]);
            // The first member seeds the result, and the strict comparison lets the earlier member
            // govern on a tie.
            if (k == 0 || f.lower < worst.lower) {
                worst.lower = f.lower;
                worst.leadingLower = f.leadingLower;
                worst.governingLower = static_cast<int>(k);
            }
            if (k == 0 || f.upper > worst.upper) {
                worst.upper = f.upper;
                worst.leadingUpper = f.leadingUpper;
                worst.governingUpper = static_cast<int>(k);
            }
        }
        return worst;
    }
    const auto [lower, leadingLower] = combinedBound(bound, combination, -1.0);
    const auto [upper, leadingUpper] = combinedBound(bound, combination, 1.0);
    // The two -1 values say that no envelope member governs.
    return {lower, upper, leadingLower, leadingUpper, -1, -1};
}

std::vector<Action> modelActions(const Beam& beam) {
    std::vector<Action> actions = beam.actions;
    if (actions.empty()) {
        // With no declared actions, permanent takes index 0 and variable index 1, the order
        // partsOf assumes for bounds without parts. Psi values of 1.0 make the choice of psi
        // irrelevant for them.
        actions.push_back({categoryName(Category::permanent), Category::permanent, 1.0, 1.0, 1.0});
        actions.push_back({categoryName(Category::variable), Category::variable, 1.0, 1.0, 1.0});
    }
    const std::string traffic = beam.traffic.action.empty() ? kTrafficAction : beam.traffic.action;
    // An undeclared traffic action goes last, so the indices of the others hold, and lands at
    // index 2 after the two defaults.
    if (!beam.traffic.empty() && findAction(actions, traffic) < 0) {
        actions.push_back({traffic, Category::variable, 1.0, 1.0, 1.0});
    }
    return actions;
}

CombinationFactors combinationFactors(const Beam& beam,
                                      const Combination& combination,
                                      const std::string& item) {
    const std::vector<Action> actions = modelActions(beam);
    requireFactor(item + ".permanent.unfavourable", combination.permanent.unfavourable);
    requireFactor(item + ".permanent.favourable", combination.permanent.favourable);
    CombinationFactors result;
    result.leadingRule = combination.leadingRule;
    result.actions.reserve(actions.size());
    for (const Action& action : actions) {
        ActionFactor f;
        f.kind = action.kind;
        if (action.kind == Category::permanent) {
            f.unfavourable = combination.permanent.unfavourable;
            f.favourable = combination.permanent.favourable;
        } else if (combination.leadingRule) {
            // With a factor of 1.5 and a psi0 of 0.7, an action accompanies at 1.05.
            f.accompanying =
                combination.accompanying.factor * psiOf(action, combination.accompanying.psi);
            f.leading = combination.leading.factor * psiOf(action, combination.leading.psi);
        }
        result.actions.push_back(f);
    }
    // Factors given for a named permanent action replace the general ones set above, so this loop
    // must come second.
    for (const auto& [name, factors] : combination.permanentActions) {
        std::string field = item + ".permanent.actions.";
        field += name;
        const std::size_t a = actionOf(actions, name, Category::permanent, field);
        requireFactor(field + ".unfavourable", factors.unfavourable);
        requireFactor(field + ".favourable", factors.favourable);
        result.actions[a].unfavourable = factors.unfavourable;
        result.actions[a].favourable = factors.favourable;
    }
    if (combination.leadingRule) {
        // The products above have already used these factors, but a throw here discards result
        // before anyone sees it.
        requireFactor(item + ".leading.factor", combination.leading.factor);
        requireFactor(item + ".accompanying.factor", combination.accompanying.factor);
        return result;
    }
    for (const auto& [name, factor] : combination.factors) {
        std::string field = item + ".factors.";
        field += name;
        const std::size_t a = actionOf(actions, name, Category::variable, field);
        requireFactor(field, factor);
        // Without a leading rule, the accompanying factor is the only one combinedBound applies to
        // a variable part.
        result.actions[a].accompanying = factor;
    }
    return result;
}

CombinationFactors combinationFactors(const Beam& beam, const PartialFactors& factors) {
    // A combination that is already compiled is returned as it stands, so its factors must already
    // follow the action order of the beam.
    if (factors.combination) {
        return *factors.combination;
    }
    const std::vector<Action> actions = modelActions(beam);
    const std::string traffic = beam.traffic.action.empty() ? kTrafficAction : beam.traffic.action;
    CombinationFactors result;
    for (const Action& action : actions) {
        ActionFactor f;
        f.kind = action.kind;
        f.unfavourable = factors.permanentUnfavourable;
        f.favourable = factors.permanentFavourable;
        // Traffic has its own factor only when one is given; otherwise it shares the variable
        // factor.
        f.accompanying = !beam.traffic.empty() && action.name == traffic
                             ? factors.traffic.value_or(factors.variable)
                             : factors.variable;
        result.actions.push_back(f);
    }
    return result;
}

CombinationFactors envelopeFactors(const CombinationEnvelope& group,
                                   const std::vector<std::string>& names,
                                   const std::vector<CombinationFactors>& combinations,
                                   const std::string& item) {
    CombinationFactors result;
    // An empty worstOf would send combined down the path of a plain combination with no actions,
    // yielding bounds of 0.
    if (group.combinations.empty()) {
        throw InputError(item + ".combinations", "an envelope names at least 1 combination");
    }
    for (std::size_t i = 0; i < group.combinations.size(); ++i) {
        const std::string& name = group.combinations[i];
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) {
            std::string known;
            for (const std::string& n : names) {
                known += (known.empty() ? "" : ", ") + n;
            }
            throw InputError(item + ".combinations[" + std::to_string(i) + "]",
                             "the beam has no combination \"" + name +
                                 "\" (its combinations: " + (known.empty() ? "none" : known) + ")");
        }
        // names and combinations run in parallel, so the position of the name selects the compiled
        // factors. Members keep the order of the group, which makes the governing indices from
        // combined positions in group.combinations.
        result.worstOf.push_back(combinations[static_cast<std::size_t>(found - names.begin())]);
    }
    return result;
}

}  // namespace kelvo
