/*
 * Validates a beam, its limit states, section counts and hinges, and turns the first broken rule
 * into an InputError that names the offending item by its path, such as spans[2].length. checkBeam
 * runs its steps in a fixed order: spans first, since later steps index them and measure against
 * their lengths, then supports, actions, loads and traffic. The checks keep no state between calls
 * and change nothing they are given. hingeStateOf goes one step further and converts checked
 * hinges to a form with a fixed number of support slots.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "beamfile/text.h"
#include "model/model.h"
#include "model/traffic/traffic.h"

namespace kelvo {
namespace {

// Slack of a position against the span length, relative to the length: a load that ends at
// 0.1 + 0.2 on a span of 0.3 lies on the span.
constexpr double kPositionSlack = 1e-12;

// Indices in these paths count from 0, while the text of the messages numbers spans from 1, so
// spans[2] is span 3.
std::string at(const std::string& list, std::size_t index) {
    return list + "[" + std::to_string(index) + "]";
}

std::string number(double value) {
    return formatNumber(value);
}

// Run before the sign and range tests, because NaN compares false with everything and would slip
// through a test such as value < 0.
void requireFinite(const std::string& item, double value) {
    if (!std::isfinite(value)) {
        throw InputError(item, number(value) + " is not a finite number");
    }
}

void requirePositive(const std::string& item, double value) {
    requireFinite(item, value);
    if (!(value > 0.0)) {
        throw InputError(item, number(value) + " is not positive");
    }
}

void requireNotNegative(const std::string& item, double value) {
    requireFinite(item, value);
    if (value < 0.0) {
        throw InputError(item, number(value) + " is negative");
    }
}

void checkSpans(const Beam& beam) {
    const auto n = beam.spans.size();
    if (n < 1) {
        throw InputError("spans", "a beam has at least 1 span, got " + std::to_string(n));
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::string item = at("spans", i);
        requirePositive(item + ".length", beam.spans[i].length);
        requirePositive(item + ".E", beam.spans[i].E);
        requirePositive(item + ".I", beam.spans[i].I);
    }
}

void checkSupports(const Beam& beam) {
    const auto n = beam.spans.size();
    // An empty list is accepted and gives no flexibilities; otherwise there is one entry per
    // support, which is one more than the spans.
    if (!beam.supports.empty() && beam.supports.size() != n + 1) {
        throw InputError("supports", "a beam of " + std::to_string(n) + " spans has " +
                                         std::to_string(n + 1) + " supports, got " +
                                         std::to_string(beam.supports.size()));
    }
    for (std::size_t i = 0; i < beam.supports.size(); ++i) {
        requireNotNegative(at("supports", i) + ".flexibility", beam.supports[i]);
    }
    requireNotNegative("ends.left", beam.ends.left);
    requireNotNegative("ends.right", beam.ends.right);
}

void checkSpanNumber(const std::string& item, int span, int n, bool everySpanAllowed) {
    if (everySpanAllowed && span == kEverySpan) {
        return;
    }
    if (span < 1 || span > n) {
        throw InputError(item, "the beam has no span " + std::to_string(span) +
                                   " (spans are 1 to " + std::to_string(n) + ")");
    }
}

void checkPosition(const std::string& item, double position, int span, double length) {
    requireFinite(item, position);
    // The start has no slack: -1e-15 is refused, while the far end tolerates a small excess, up to
    // 10.00000000001 on a span of 10.
    if (position < 0.0) {
        throw InputError(
            item, number(position) + " lies before the start of span " + std::to_string(span));
    }
    if (position > length * (1.0 + kPositionSlack)) {
        throw InputError(item, number(position) + " lies beyond span " + std::to_string(span) +
                                   ", whose length is " + number(length));
    }
}

// Tests the fields that the load's kind uses and leaves the others alone: a uniform load with a
// stray position passes. item is the path of the load, to which the name of the field is added.
void checkLoad(const Beam& beam, const Load& load, const std::string& item) {
    const int n = static_cast<int>(beam.spans.size());
    if (loadKindName(load.kind) == nullptr) {
        throw InputError(item + ".kind", "not one of uniform, point, couple, linear, settlement");
    }
    if (load.category != Category::permanent && load.category != Category::variable) {
        throw InputError(item + ".category", "not permanent or variable");
    }
    // A settlement stores a support number in span, counted from 0 to n, so it leaves before the
    // span check, which would refuse 0.
    if (load.kind == LoadKind::settlement) {
        if (load.span < 0 || load.span > n) {
            throw InputError(item + ".support",
                             "the beam has no support " + std::to_string(load.span) +
                                 " (supports are 0 to " + std::to_string(n) + ")");
        }
        requireFinite(item + ".value", load.value);
        return;
    }
    checkSpanNumber(item + ".span", load.span, n, load.kind == LoadKind::uniform);
    // The lookup comes after the span check, so span - 1 is in range. The 0.0 is for a load on
    // every span, which is uniform and does not read the length.
    const double length =
        load.span >= 1 ? beam.spans[static_cast<std::size_t>(load.span - 1)].length : 0.0;
    switch (load.kind) {
        case LoadKind::uniform:
            requireFinite(item + ".value", load.value);
            break;
        case LoadKind::point:
        case LoadKind::couple:
            requireFinite(item + ".value", load.value);
            checkPosition(item + ".position", load.position, load.span, length);
            break;
        case LoadKind::linear: {
            requireFinite(item + ".start", load.value);
            requireFinite(item + ".end", load.endValue);
            checkPosition(item + ".position", load.position, load.span, length);
            requireNotNegative(item + ".length", load.length);
            // Start and length may both fit while their sum does not: on a span of 10, a load from
            // 8 over 3 ends at 11 and is refused.
            const double end = load.position + load.length;
            if (end > length * (1.0 + kPositionSlack)) {
                throw InputError(item + ".length",
                                 "the load from " + number(load.position) + " over " +
                                     number(load.length) + " ends at " + number(end) +
                                     ", beyond span " + std::to_string(load.span) +
                                     ", whose length is " + number(length));
            }
            break;
        }
        case LoadKind::settlement:
            break;
    }
}

void checkActions(const Beam& beam) {
    // Maps a name to its first index, so that a duplicate can be reported with the entry it
    // repeats. Names must be unique because loads and traffic find their action by name.
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < beam.actions.size(); ++i) {
        const Action& action = beam.actions[i];
        const std::string item = at("actions", i);
        if (action.name.empty()) {
            throw InputError(item + ".name", "an action needs a name");
        }
        const auto [first, inserted] = seen.emplace(action.name, i);
        if (!inserted) {
            throw InputError(item + ".name", "\"" + action.name + "\" names actions[" +
                                                 std::to_string(first->second) + "] already");
        }
        if (action.kind != Category::permanent && action.kind != Category::variable) {
            throw InputError(item + ".kind", "not permanent or variable");
        }
        for (const auto& [field, psi] :
             {std::pair{".psi0", action.psi0}, std::pair{".psi1", action.psi1},
              std::pair{".psi2", action.psi2}}) {
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too.
            if (!(psi >= 0.0 && psi <= 1.0)) {
                throw InputError(item + field, number(psi) + " is outside 0 to 1");
            }
        }
    }
    const std::string& traffic = beam.traffic.action;
    if (traffic.empty()) {
        return;
    }
    const auto found = std::find_if(beam.actions.begin(), beam.actions.end(),
                                    [&traffic](const Action& a) { return a.name == traffic; });
    // The default name kTrafficAction is accepted without a listed action; any other name has to
    // be in the list. A beam without actions therefore accepts no other traffic name.
    if (found == beam.actions.end() && traffic != kTrafficAction) {
        throw InputError("traffic.action", "the beam has no action \"" + traffic + "\"");
    }
    if (found != beam.actions.end() && found->kind != Category::variable) {
        throw InputError("traffic.action",
                         "\"" + traffic + "\" is a permanent action; traffic is variable");
    }
}

// A load's action: one of the beam's actions, of the load's category; without actions, the
// name of its category or none.
void checkLoadAction(const Beam& beam, const Load& load, const std::string& item) {
    if (beam.actions.empty()) {
        if (!load.action.empty() && load.action != categoryName(load.category)) {
            throw InputError(item + ".action",
                             "the beam has no action \"" + load.action +
                                 "\" (it lists no actions: its " + categoryName(load.category) +
                                 " loads are the action \"" + categoryName(load.category) + "\")");
        }
        return;
    }
    if (load.action.empty()) {
        throw InputError(item + ".action", "the beam lists its actions: each load names one");
    }
    const auto found = std::find_if(beam.actions.begin(), beam.actions.end(),
                                    [&load](const Action& a) { return a.name == load.action; });
    if (found == beam.actions.end()) {
        throw InputError(item + ".action", "the beam has no action \"" + load.action + "\"");
    }
    // The category is stored twice, on the load and on its action, and ActionParts goes by the
    // action's kind, so the two must agree.
    if (found->kind != load.category) {
        throw InputError(item + ".category", std::string(categoryName(load.category)) +
                                                 ", but its action \"" + load.action + "\" is " +
                                                 categoryName(found->kind));
    }
}

void checkLoads(const Beam& beam) {
    // The first load of each group: every later member must share its category and action.
    std::map<std::string, std::size_t> firstOfGroup;
    for (std::size_t i = 0; i < beam.loads.size(); ++i) {
        const Load& load = beam.loads[i];
        const std::string item = at("loads", i);
        // checkLoad runs first: checkLoadAction puts the category's name in its messages and
        // relies on the category having been validated.
        checkLoad(beam, load, item);
        checkLoadAction(beam, load, item);
        if (load.group.empty()) {
            continue;
        }
        // emplace leaves an existing entry as it is, so first points at the group's first load.
        // For that load itself the leader is the load, and nothing is compared.
        const auto [first, inserted] = firstOfGroup.emplace(load.group, i);
        const Load& leader = beam.loads[first->second];
        if (!inserted && leader.category != load.category) {
            throw InputError(item + ".category", std::string(categoryName(load.category)) +
                                                     " in group \"" + load.group +
                                                     "\", whose first load (loads[" +
                                                     std::to_string(first->second) + "]) is " +
                                                     categoryName(leader.category));
        }
        if (!inserted && leader.action != load.action) {
            throw InputError(item + ".action", "\"" + load.action + "\" in group \"" + load.group +
                                                   "\", whose first load (loads[" +
                                                   std::to_string(first->second) +
                                                   "]) belongs to \"" + leader.action + "\"");
        }
    }
}

// A redistribution factor scales the permanent support moment: below 0 it would reverse the
// moment, above 1 it would add moment where a hinge sheds it. A capacity is the hogging moment
// the support carries, so 0 or negative; a positive one would cap nothing that a hinge limits.
void checkHingeCoefficient(const std::string& item, HingeMode mode, double c) {
    // A finite value is required in both modes, so a capacity of minus infinity is refused as
    // well.
    requireFinite(item, c);
    if (mode == HingeMode::redistribution && !(c >= 0.0 && c <= 1.0)) {
        throw InputError(item, number(c) +
                                   " is outside 0 to 1: a redistribution factor scales the "
                                   "permanent support moment down, never reverses or raises it");
    }
    if (mode == HingeMode::capacity && c > 0.0) {
        throw InputError(item, number(c) +
                                   " is positive: a capacity is the hogging moment the support "
                                   "carries, 0 or negative");
    }
}

}  // namespace

// The model's messages write their numbers as the reader's and the command's do.
std::string formatNumber(double value) {
    return beamfile::formatNumber(value);
}

// Hands the span lengths and the traffic to the traffic module, which holds the rules. checkBeam
// calls this after checkSpans, so the lengths are positive and finite there.
void checkBeamTraffic(const Beam& beam) {
    std::vector<double> lengths(beam.spans.size());
    std::transform(beam.spans.begin(), beam.spans.end(), lengths.begin(),
                   [](const Span& span) { return span.length; });
    traffic::checkTraffic(traffic::Geometry(std::move(lengths)), beam.traffic);
}

void checkBeam(const Beam& beam) {
    checkSpans(beam);
    checkSupports(beam);
    checkActions(beam);
    checkLoads(beam);
    checkBeamTraffic(beam);
}

void checkLimitStates(const Beam& beam, std::span<const LimitState> limitStates) {
    const std::size_t actions = modelActions(beam).size();
    for (std::size_t k = 0; k < limitStates.size(); ++k) {
        const LimitState& state = limitStates[k];
        const std::string set = state.name.empty() ? at("factors", k) : "factors." + state.name;
        const PartialFactors& f = state.factors;
        // A combination replaces the plain factors, which are then not looked at.
        if (f.combination) {
            checkCombination(*f.combination, actions, set);
            continue;
        }
        if (!beam.actions.empty()) {
            throw InputError(set,
                             "the beam lists actions: its sets of partial factors are "
                             "combinations of them (kelvo::combinationFactors)");
        }
        // Traffic without a factor of its own takes the variable one. Since .variable is tested
        // before .traffic, a bad shared value is reported as .variable.
        for (const auto& [field, factor] :
             {std::pair{".permanentUnfavourable", f.permanentUnfavourable},
              std::pair{".permanentFavourable", f.permanentFavourable},
              std::pair{".variable", f.variable},
              std::pair{".traffic", f.traffic.value_or(f.variable)}}) {
            if (!(std::isfinite(factor) && factor >= 0.0)) {
                throw InputError(set + field,
                                 number(factor) + " is not a finite factor of 0 or more");
            }
        }
    }
}

void checkCombination(const CombinationFactors& c, std::size_t actions, const std::string& set) {
    // The size rule is waived when worstOf has members: the set may then be a mere holder with no
    // factors of its own, and the recursion below applies the rule to the members. For a beam of 3
    // actions, an empty set over two members of 3 factors passes.
    if (c.actions.size() != actions && c.worstOf.empty()) {
        throw InputError(set, "a combination of " + std::to_string(c.actions.size()) +
                                  " actions, but the beam has " + std::to_string(actions));
    }
    for (const ActionFactor& f : c.actions) {
        for (double factor : {f.unfavourable, f.favourable, f.accompanying, f.leading}) {
            if (!(std::isfinite(factor) && factor >= 0.0)) {
                throw InputError(set, number(factor) + " is not a finite factor of 0 or more");
            }
        }
    }
    for (const CombinationFactors& member : c.worstOf) {
        checkCombination(member, actions, set);
    }
}

void checkSections(int sections) {
    if (sections < 1 || sections > kMaxSections) {
        throw InputError("sections", std::to_string(sections) + " is outside 1 to 12");
    }
}

// Reports under the same item name as checkSections but sets no upper limit.
void checkIntervals(int sections) {
    if (sections < 1) {
        throw InputError("sections", std::to_string(sections) + " is not a positive number");
    }
}

// With mode none the coefficients are ignored, whatever their number. Otherwise there must be one
// per support, ends included: 4 for 3 spans.
void checkHinges(const Hinges& hinges, int spanCount) {
    if (hinges.mode == HingeMode::none) {
        return;
    }
    // Catches enum values cast from an integer outside the three modes.
    if (hinges.mode != HingeMode::redistribution && hinges.mode != HingeMode::capacity) {
        throw InputError("hinges.mode", "not none, redistribution or capacity");
    }
    const auto supports = static_cast<std::size_t>(spanCount) + 1;
    if (hinges.coefficients.size() != supports) {
        throw InputError("hinges.coefficients", "a beam of " + std::to_string(spanCount) +
                                                    " spans needs " + std::to_string(supports) +
                                                    " coefficients (supports 0 to " +
                                                    std::to_string(spanCount) + "), got " +
                                                    std::to_string(hinges.coefficients.size()));
    }
    for (std::size_t i = 0; i < supports; ++i) {
        checkHingeCoefficient(at("hinges.coefficients", i), hinges.mode, hinges.coefficients[i]);
    }
}

// Spreads the coefficients over a fixed number of support slots. A beam of 2 spans fills slots 0
// to 2 from the input and gives any later slots the padding of its mode. With mode none the state
// keeps its default coefficients.
HingeState hingeStateOf(const Hinges& hinges, int spanCount) {
    checkHinges(hinges, spanCount);
    HingeState state;
    state.mode = static_cast<int>(hinges.mode);
    if (hinges.mode == HingeMode::none) {
        return state;
    }
    const auto supports = static_cast<std::size_t>(spanCount) + 1;
    // The check above leaves just redistribution and capacity at this point, so the two-way choice
    // covers both.
    const double padding =
        hinges.mode == HingeMode::redistribution ? kRedistributionPadding : kCapacityPadding;
    for (std::size_t i = 0; i < kSupportSlots; ++i) {
        state.coefficients[i] = i < supports ? hinges.coefficients[i] : padding;
    }
    return state;
}

}  // namespace kelvo
