// Actions and their combinations: every combination's bounds formed by hand from analyses of
// each action alone, the leading action where two compete, and the refusals of actions and
// combinations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kelvo/kelvo.hpp"

namespace {

using kelvo::Action;
using kelvo::Beam;
using kelvo::Bound;
using kelvo::Category;
using kelvo::Combination;
using kelvo::Load;
using kelvo::Model;
using kelvo::Psi;

// The full model and the single-action models must be cut with this same number, because the
// comparison by hand pairs their sections by index.
constexpr int kSections = 12;

// Takes the load by value, so that a freshly built one can be tagged inside an initializer list;
// its other fields pass through unchanged.
Load inAction(Load load, const std::string& action) {
    load.action = action;
    return load;
}

// Three spans on an elastic support: two permanent and three variable actions, a group, a
// variable load on every span, loads of both signs, and traffic as a fourth variable action.
Beam actionsBeam(bool withTraffic) {
    Beam beam;
    beam.spans = {{8.0, 3.0e7, 0.004}, {10.0, 3.0e7, 0.005}, {8.0, 3.0e7, 0.004}};
    beam.supports = {0.0, 2e-6, 0.0, 0.0};
    // The order matters to the tests below. Bound::actions is read there with two slots per action
    // in this order, the lower value first and the upper second, so imposed (index 2) is at
    // actions[4] and actions[5]. A permanent action is read at its first slot: finishes at
    // actions[2]. The three numbers are psi0, psi1 and psi2.
    beam.actions = {{"self", Category::permanent, 1.0, 1.0, 1.0},
                    {"finishes", Category::permanent, 1.0, 1.0, 1.0},
                    {"imposed", Category::variable, 0.7, 0.5, 0.3},
                    {"snow", Category::variable, 0.5, 0.2, 0.0},
                    {"wind", Category::variable, 0.6, 0.2, 0.0}};
    // The refusal cases address these loads by index: loads[1] must stay permanent, and loads[4]
    // and loads[5] must stay in one group under one action. Append a new load at the end, or those
    // indices shift.
    beam.loads = {
        inAction(Load::uniform(kelvo::kEverySpan, 6.0), "self"),
        inAction(Load::uniform(2, 3.0), "finishes"),
        inAction(Load::point(1, -15.0, 3.0), "finishes"),
        inAction(Load::uniform(kelvo::kEverySpan, 5.0, Category::variable), "imposed"),
        inAction(Load::point(2, 40.0, 4.0, Category::variable).inGroup("plant"), "imposed"),
        inAction(Load::point(3, 25.0, 2.0, Category::variable).inGroup("plant"), "imposed"),
        inAction(Load::linear(3, 1.0, 4.0, 2.0, 5.0, Category::variable), "snow"),
        inAction(Load::uniform(1, 2.0, Category::variable), "snow"),
        inAction(Load::couple(2, 30.0, 6.0, Category::variable), "wind"),
        inAction(Load::uniform(3, -3.0, Category::variable), "wind"),
    };
    if (withTraffic) {
        // The truck is not put into any listed action here, which is why partsByHand asks
        // modelActions for the action list instead of reading beam.actions.
        kelvo::LoadModel truck;
        truck.name = "truck";
        truck.vehicle = kelvo::Vehicle{"truck", {60.0, 60.0}, {kelvo::AxleSpacing::fixed(3.0)}};
        truck.lane = 4.0;
        beam.traffic.models = {truck};
    }
    return beam;
}

// The part of one action: its loads alone, analysed as a beam without actions.
struct ActionPart {
    // The kind decides whether combineByHand applies the permanent pair of factors or the leading
    // and accompanying ones; psi0 then reduces a variable part when it accompanies. The envelopes
    // themselves stay unfactored.
    Category kind = Category::permanent;
    double psi0 = 1.0;
    kelvo::Envelopes envelopes;
};

// Gives one part per entry of modelActions, in that order. combineByHand walks parts and bounds
// with one index, so the order must survive into each byAction list built from the result.
std::vector<ActionPart> partsByHand(const Beam& beam) {
    std::vector<ActionPart> parts;
    for (const Action& action : kelvo::modelActions(beam)) {
        Beam alone;
        alone.spans = beam.spans;
        alone.supports = beam.supports;
        alone.ends = beam.ends;
        for (const Load& load : beam.loads) {
            if (load.action == action.name) {
                Load copy = load;
                // The single-action beam declares no actions, and a load naming an action in such
                // a beam is refused (the ActionNamedWithoutActions case below), so the name has to
                // go.
                copy.action.clear();
                alone.loads.push_back(copy);
            }
        }
        // Traffic is held outside beam.loads, so the loop above cannot pick it up. The match is on
        // the fixed traffic name: a beam that assigned its traffic to a listed action would need a
        // different test here.
        if (!beam.traffic.empty() && action.name == kelvo::kTrafficAction) {
            alone.traffic = beam.traffic;
        }
        parts.push_back({action.kind, action.psi0, Model(alone).envelopes(kSections)});
    }
    return parts;
}

// One bound of a combination of the parts at one value, every leading choice formed apart.
struct ByHand {
    // The permanent pair is chosen per action by the sign of its part: unfavourable when the part
    // pushes the bound outward in the direction sought, favourable when it relieves it.
    double unfavourable;
    double favourable;
    double leading;       // leading factor (psi none)
    double accompanying;  // accompanying factor, times psi0
};

// Direction is -1 for the lower bound and +1 for the upper. With factors 1.35, 1.0, 1.5, 1.5 and
// lower parts self -100, imposed -40 (psi0 0.7) and snow -10 (psi0 0.5), imposed leading gives
// -135 - 60 - 7.5 = -202.5 and snow leading gives -135 - 42 - 15 = -192, so the lower bound is
// -202.5.
double combineByHand(const std::vector<const Bound*>& parts,
                     const std::vector<ActionPart>& actions,
                     const ByHand& rule,
                     double direction) {
    // NaN marks that no leading choice has been formed yet. Starting from 0 would be wrong: a
    // lower bound whose choices are all positive would then come out as 0.
    double worst = std::numeric_limits<double>::quiet_NaN();
    bool anyVariable = false;
    for (std::size_t lead = 0; lead < actions.size(); ++lead) {
        if (actions[lead].kind != Category::variable) {
            continue;
        }
        anyVariable = true;
        double value = 0.0;
        for (std::size_t a = 0; a < actions.size(); ++a) {
            const Bound& b = *parts[a];
            if (actions[a].kind == Category::permanent) {
                // Multiplying by the direction turns both bounds into one test. A part of -100 is
                // adverse to the lower bound (-135) and relieving for the upper (-100). A part of
                // exactly 0 takes the favourable factor, which changes nothing.
                const bool adverse = direction * b.permanent > 0.0;
                value += (adverse ? rule.unfavourable : rule.favourable) * b.permanent;
                continue;
            }
            // Static and traffic contributions are summed so that one expression serves both sorts
            // of part. The side is picked by direction, since a variable action may be absent and
            // therefore enters each bound with its own extreme.
            const double part = direction < 0.0 ? b.negativeVariable + b.negativeTraffic
                                                : b.positiveVariable + b.positiveTraffic;
            // With factors of 1.5, imposed counts 1.5 times its part when it leads and 1.5 * 0.7 =
            // 1.05 times when it accompanies.
            value += (a == lead ? rule.leading : rule.accompanying * actions[a].psi0) * part;
        }
        // The strict comparison keeps the first of equal choices; only the value is returned, so a
        // tie has no effect on the result.
        if (std::isnan(worst) || direction * value > direction * worst) {
            worst = value;
        }
    }
    // Without a variable action the loop forms no choice and the NaN would be returned; this
    // expectation names that cause beside the failed comparison.
    EXPECT_TRUE(anyVariable);
    return worst;
}

// Puts the numbers of the hand calculation into the library's form, so both sides of a comparison
// start from one ByHand. A caller may replace the psi choices afterwards, as the frequent
// combination below does.
Combination leadingRule(const ByHand& rule) {
    Combination c;
    c.name = "6.10";
    c.permanent = {rule.unfavourable, rule.favourable};
    c.leadingRule = true;
    c.leading = {rule.leading, Psi::none};
    c.accompanying = {rule.accompanying, Psi::psi0};
    return c;
}

// The parameter says whether the truck is added to the beam, so the same comparison runs with and
// without traffic as a competing leading action.
class CombinationsByHand : public ::testing::TestWithParam<bool> {};

TEST_P(CombinationsByHand, EqualTheCombinationOfEachActionAnalysedAlone) {
    const Beam beam = actionsBeam(GetParam());
    const ByHand rule{1.35, 1.0, 1.5, 1.5};
    kelvo::PartialFactors factors;
    factors.combination = std::make_shared<const kelvo::CombinationFactors>(
        kelvo::combinationFactors(beam, leadingRule(rule), "combinations[0]"));
    const kelvo::Results results = Model(beam).results(kSections, {}, {{"6.10", factors}});
    const std::vector<ActionPart> parts = partsByHand(beam);

    // The tolerance is relative to the largest bound met anywhere in the beam, which is known only
    // after the last comparison has been prepared. The expectations are therefore stored and run
    // at the end; checked at once, a bound near zero would be held to a far tighter tolerance than
    // the rest.
    double scale = 0.0;
    std::vector<std::function<void()>> checks;
    auto compare = [&](const Bound& bound, const std::vector<const Bound*>& byAction,
                       const std::string& where) {
        const kelvo::FactoredBound f = kelvo::factored(bound, factors);
        const double lower = combineByHand(byAction, parts, rule, -1.0);
        const double upper = combineByHand(byAction, parts, rule, 1.0);
        scale = std::max({scale, std::fabs(lower), std::fabs(upper)});
        // The scale is captured by reference so that each check sees its final value. The numbers
        // and the label are copied, because they are locals and parameters of a call that has
        // returned by the time the check runs.
        checks.push_back([&scale, f, lower, upper, where] {
            EXPECT_NEAR(f.lower, lower, 1e-12 * scale) << where;
            EXPECT_NEAR(f.upper, upper, 1e-12 * scale) << where;
        });
    };
    for (std::size_t j = 0; j < results.envelopes.supports.size(); ++j) {
        std::vector<const Bound*> byAction;
        for (const ActionPart& p : parts) {
            byAction.push_back(&p.envelopes.supports[j].moment);
        }
        compare(results.envelopes.supports[j].moment, byAction, "support " + std::to_string(j));
    }
    for (std::size_t s = 0; s < results.envelopes.spans.size(); ++s) {
        for (std::size_t i = 0; i < results.envelopes.spans[s].sections.size(); ++i) {
            using Member = Bound kelvo::SectionEnvelope::*;
            // A pointer to member lets one loop read the same quantity from the combined envelope
            // and from every part. One moment side and one shear side are compared.
            for (const Member member :
                 {&kelvo::SectionEnvelope::momentLeft, &kelvo::SectionEnvelope::shearRight}) {
                std::vector<const Bound*> byAction;
                for (const ActionPart& p : parts) {
                    byAction.push_back(&(p.envelopes.spans[s].sections[i].*member));
                }
                compare(results.envelopes.spans[s].sections[i].*member, byAction,
                        "span " + std::to_string(s + 1) + " section " + std::to_string(i));
            }
        }
    }
    for (const auto& check : checks) {
        check();
    }
}

INSTANTIATE_TEST_SUITE_P(StaticAndTraffic, CombinationsByHand, ::testing::Bool());

// Checks the extremes reported per span against bounds sampled densely through sectionAt. The sets
// are a leading rule, fixed factors, a psi1/psi2 rule and, at index 3, an envelope of the first
// two; results.extremes keeps its factored entries in that order.
TEST(Combinations, SpanExtremesAreTheWorstOfTheBoundAlongTheSpan) {
    const Beam beam = actionsBeam(false);
    const Model model(beam);
    Combination fixed;
    fixed.name = "1.2D + 1.6L + 0.5S";
    fixed.permanent = {1.2, 0.9};
    fixed.factors = {{"imposed", 1.6}, {"snow", 0.5}, {"wind", 0.8}};
    // With all factors at 1.0 the psi values alone act: wind leading gives 0.2 wind + 0.3 imposed
    // + 0 snow, imposed leading gives 0.5 imposed and nothing from snow or wind.
    Combination frequent = leadingRule({1.0, 1.0, 1.0, 1.0});
    frequent.leading.psi = Psi::psi1;
    frequent.accompanying.psi = Psi::psi2;
    const std::vector<kelvo::CombinationFactors> compiled = {
        kelvo::combinationFactors(beam, leadingRule({1.35, 1.0, 1.5, 1.5}), "combinations[0]"),
        kelvo::combinationFactors(beam, fixed, "combinations[1]"),
        kelvo::combinationFactors(beam, frequent, "combinations[2]")};
    std::vector<kelvo::LimitState> sets;
    for (const kelvo::CombinationFactors& c : compiled) {
        kelvo::PartialFactors f;
        f.combination = std::make_shared<const kelvo::CombinationFactors>(c);
        sets.push_back({"set", f});
    }
    kelvo::PartialFactors envelope;
    // The names "a" and "b" pair the envelope's members with the compiled combinations by position
    // in the second list; they need not equal the names the combinations were built with.
    envelope.combination = std::make_shared<const kelvo::CombinationFactors>(kelvo::envelopeFactors(
        {"all", {"a", "b"}}, {"a", "b"}, {compiled[0], compiled[1]}, "envelopes[0]"));
    sets.push_back({"envelope", envelope});
    const kelvo::Results results = model.results(kSections, {}, sets);
    using Member = Bound kelvo::SectionEnvelope::*;
    // Ties the reported extremes of one quantity to the section members they are sampled from.
    // Moment and shear have a left and a right value because they can jump at a section;
    // deflection is continuous, so it names one member twice.
    struct Value {
        const char* name;
        const kelvo::ValueExtremes kelvo::SpanExtremes::*extremes;
        Member left;
        Member right;
    };
    for (const Value& value :
         {Value{"moment", &kelvo::SpanExtremes::moment, &kelvo::SectionEnvelope::momentLeft,
                &kelvo::SectionEnvelope::momentRight},
          Value{"shear", &kelvo::SpanExtremes::shear, &kelvo::SectionEnvelope::shearLeft,
                &kelvo::SectionEnvelope::shearRight},
          Value{"deflection", &kelvo::SpanExtremes::deflection,
                &kelvo::SectionEnvelope::deflection, &kelvo::SectionEnvelope::deflection}}) {
        for (const kelvo::SpanExtremes& e : results.extremes) {
            // Every point along the span, both sides: the bounds found there.
            std::vector<std::vector<kelvo::FactoredBound>> along(sets.size());
            std::vector<double> xs;
            // 601 points including both span ends, a spacing of 1/600 of the length. An extreme
            // lying between two of them is missed by a little, which the looser 1e-3 tolerance
            // below allows for.
            for (int i = 0; i <= 600; ++i) {
                xs.push_back(e.length * i / 600.0);
            }
            // The envelope's upper bound is the larger of two combinations, so its minimum can sit
            // in a kink where they cross, which the even grid would step over. Adding the reported
            // abscissas puts those points into the sample; the lower bound's maximum is the
            // mirrored case.
            for (const kelvo::Extreme* x :
                 {&(e.*value.extremes).factored[0].upper.maximum,
                  &(e.*value.extremes).factored[3].upper.minimum,
                  &(e.*value.extremes).factored[3].lower.maximum}) {
                xs.push_back(x->x);
            }
            for (double x : xs) {
                const kelvo::SectionEnvelope s = model.sectionAt(e.span, x);
                for (std::size_t k = 0; k < sets.size(); ++k) {
                    along[k].push_back(kelvo::factored(s.*value.left, sets[k].factors));
                    along[k].push_back(kelvo::factored(s.*value.right, sets[k].factors));
                }
            }
            for (std::size_t k = 0; k < sets.size(); ++k) {
                const kelvo::FactoredExtremes& f = (e.*value.extremes).factored[k];
                // Taken per set and per quantity, since moments, shears and deflections differ by
                // orders of magnitude and one common scale would make the deflection checks
                // meaningless.
                double scale = 0.0;
                for (const kelvo::FactoredBound& b : along[k]) {
                    scale = std::max({scale, std::fabs(b.lower), std::fabs(b.upper)});
                }
                const double tolerance = 1e-10 * scale;
                // The flag selects which bound is scanned, not which extreme is sought:
                // lowest(false) is the smallest value the upper bound takes along the span.
                auto lowest = [&](bool lower) {
                    double v = HUGE_VAL;
                    for (const kelvo::FactoredBound& b : along[k]) {
                        v = std::min(v, lower ? b.lower : b.upper);
                    }
                    return v;
                };
                auto highest = [&](bool lower) {
                    double v = -HUGE_VAL;
                    for (const kelvo::FactoredBound& b : along[k]) {
                        v = std::max(v, lower ? b.lower : b.upper);
                    }
                    return v;
                };
                const std::string where = std::string(value.name) + " span " +
                                          std::to_string(e.span) + " set " + std::to_string(k);
                // Never less severe than a point along the span, and attained: the points
                // include each extreme's own abscissa for the sets that need crossings.
                EXPECT_LE(f.lower.minimum.value, lowest(true) + tolerance) << where;
                // The samples limit the reported extreme from one side here: a maximum below a
                // sampled value would mean that a point of the span was overlooked.
                EXPECT_GE(f.upper.maximum.value, highest(false) - tolerance) << where;
                EXPECT_LE(f.upper.minimum.value, lowest(false) + tolerance) << where;
                EXPECT_GE(f.lower.maximum.value, highest(true) - tolerance) << where;
                // And no further than the points' spacing allows.
                EXPECT_GE(f.lower.minimum.value, lowest(true) - 1e-3 * scale) << where;
                // The other side: a maximum far above every sample would be a value that the bound
                // does not reach anywhere.
                EXPECT_LE(f.upper.maximum.value, highest(false) + 1e-3 * scale) << where;
                EXPECT_GE(f.upper.minimum.value, lowest(false) - 1e-3 * scale) << where;
                EXPECT_LE(f.lower.maximum.value, highest(true) + 1e-3 * scale) << where;
                // For the envelope these two abscissas were added to the samples above, so the
                // reported values must be met to the tight tolerance instead of the spacing one.
                if (k == 3) {
                    EXPECT_NEAR(f.upper.minimum.value, lowest(false), tolerance) << where;
                    EXPECT_NEAR(f.lower.maximum.value, highest(true), tolerance) << where;
                }
            }
        }
    }
}

// One simple span, an imposed load on its left part and snow on its right part: where each
// dominates it leads, and the bound is the worse of the two leading choices everywhere.
TEST(Combinations, TheLeadingActionChangesWhereTheOtherBecomesWorse) {
    Beam beam;
    beam.spans = {{10.0, 2.1e8, 1e-4}};
    // Leading indices count in this list, permanent actions included: self is 0, imposed 1, snow
    // 2. One permanent action precedes the variable ones, so their upper values are read at
    // actions[3] and actions[5].
    beam.actions = {{"self", Category::permanent, 1.0, 1.0, 1.0},
                    {"imposed", Category::variable, 0.7, 0.5, 0.3},
                    {"snow", Category::variable, 0.5, 0.2, 0.0}};
    // The two variable loads mirror each other, 0 to 3 and 7 to 10 with equal intensity, so only
    // the different psi0 values break the symmetry of the leading choice.
    beam.loads = {inAction(Load::uniform(1, 2.0), "self"),
                  inAction(Load::linear(1, 10.0, 10.0, 0.0, 3.0, Category::variable), "imposed"),
                  inAction(Load::linear(1, 10.0, 10.0, 7.0, 3.0, Category::variable), "snow")};
    const Model model(beam);
    Combination rule = leadingRule({1.35, 1.0, 1.5, 1.5});
    kelvo::PartialFactors factors;
    factors.combination = std::make_shared<const kelvo::CombinationFactors>(
        kelvo::combinationFactors(beam, rule, "combinations[0]"));
    const kelvo::Results results = model.results(20, {}, {{"6.10", factors}});
    const std::vector<kelvo::SectionEnvelope>& sections = results.envelopes.spans[0].sections;
    std::vector<int> leading;
    for (const kelvo::SectionEnvelope& s : sections) {
        const kelvo::FactoredBound f = kelvo::factored(s.momentLeft, factors);
        leading.push_back(f.leadingUpper);
        // The bound is the worse of the two choices, each formed from the parts.
        const double self = s.momentLeft.actions[0];
        const double imposed = s.momentLeft.actions[3];
        const double snow = s.momentLeft.actions[5];
        const double permanent = (self > 0.0 ? 1.35 : 1.0) * self;
        // The choices differ by 0.45 imposed - 0.75 snow, so imposed leads only where its moment
        // exceeds 5/3 of the snow's. At x = 0.5 the moments are 11.5 and 2.25, giving 18.94
        // against 15.45 before the permanent part. At midspan both are 22.5 and snow leads.
        const double imposedLeads = permanent + 1.5 * imposed + 1.5 * 0.5 * snow;
        const double snowLeads = permanent + 1.5 * 0.7 * imposed + 1.5 * snow;
        EXPECT_NEAR(f.upper, std::max(imposedLeads, snowLeads), 1e-12 * std::fabs(f.upper));
    }
    // Both loads sag the span; near the left support the imposed load's moment is much the
    // larger and it leads, near the right support the snow's; at the supports nothing acts.
    EXPECT_EQ(leading[1], 1);
    EXPECT_EQ(leading[sections.size() - 2], 2);
    // At the support the moments are zero, so no choice is worse than another and -1 reports that
    // nothing leads.
    EXPECT_EQ(leading.front(), -1);
    // The moment's upper extreme: both loads sag the span; the one that leads at the extreme
    // is the one the extreme's own value says.
    const kelvo::Extreme& top = results.extremes[0].moment.factored[0].upper.maximum;
    const kelvo::SectionEnvelope at = model.sectionAt(1, top.x);
    // The extreme carries its own leading index. Recomputing the bound at its abscissa must name
    // the same action, and the index must be at least 1 because index 0 is the permanent self
    // weight.
    EXPECT_EQ(top.leading, kelvo::factored(at.momentLeft, factors).leadingUpper);
    EXPECT_GE(top.leading, 1);
}

// Covers combinations without a leading rule and the index that tells which member of an envelope
// governs.
TEST(Combinations, FixedFactorsAndAnEnvelopeOfCombinations) {
    const Beam beam = actionsBeam(false);
    Combination lrfd;
    lrfd.name = "1.2D + 1.6L + 0.5S";
    // Equal factors make the sign of a permanent part irrelevant, so the hand sum below can
    // multiply both permanent parts by one number.
    lrfd.permanent = {1.2, 1.2};
    lrfd.factors = {{"imposed", 1.6}, {"snow", 0.5}};
    Combination dead;
    dead.name = "1.4D";
    dead.permanent = {1.4, 1.4};
    const kelvo::CombinationFactors a = kelvo::combinationFactors(beam, lrfd, "combinations[0]");
    const kelvo::CombinationFactors b = kelvo::combinationFactors(beam, dead, "combinations[1]");
    // The envelope lists 1.4D first, while the compiled combinations come in the opposite order.
    // The governing index checked below follows the envelope's own list: 0 is 1.4D and 1 is the
    // other.
    const kelvo::CombinationFactors group =
        kelvo::envelopeFactors({"basic", {"1.4D", "1.2D + 1.6L + 0.5S"}},
                               {"1.2D + 1.6L + 0.5S", "1.4D"}, {a, b}, "envelopes[0]");
    const kelvo::Envelopes envelopes = Model(beam).envelopes(kSections);
    for (const kelvo::SupportEnvelope& support : envelopes.supports) {
        const Bound& m = support.moment;
        const double d = m.actions[0] + m.actions[2];
        // Wind has no entry in the fixed factors and contributes nothing, so its slot actions[9]
        // is left out of the sum.
        const double fixed = 1.2 * d + 1.6 * m.actions[5] + 0.5 * m.actions[7];
        const kelvo::FactoredBound fa = kelvo::combined(m, a);
        EXPECT_NEAR(fa.upper, fixed, 1e-12 * std::fabs(fixed));
        // Fixed factors choose no leading action, which is reported as -1.
        EXPECT_EQ(fa.leadingUpper, -1);
        const kelvo::FactoredBound fg = kelvo::combined(m, group);
        const double alone = 1.4 * d;
        EXPECT_NEAR(fg.upper, std::max(fixed, alone), 1e-12 * std::fabs(fixed));
        EXPECT_EQ(fg.governingUpper, fixed > alone ? 1 : 0);  // the first of equals
    }
}

// One case: an edit that spoils a single aspect of the accepted beam, and the path of the field
// the refusal must name.
struct Refusal {
    const char* name;
    std::function<void(Beam&)> edit;
    const char* item;
};

class ActionRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(ActionRefusals, NameTheField) {
    Beam beam = actionsBeam(true);
    GetParam().edit(beam);
    try {
        // Constructing the model is enough to trigger the validation; no analysis is requested.
        // Another exception type is not caught here and fails the test too.
        static_cast<void>(Model(beam));
        FAIL() << "accepted";
    } catch (const kelvo::InputError& e) {
        EXPECT_EQ(e.item(), GetParam().item) << e.what();
    }
}

// For a duplicate name the later of the two is reported. A group name is no action name, so
// "plant" is unknown as an action, and moving one load of that group to snow splits the group
// across actions.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    ActionRefusals,
    ::testing::Values(
        Refusal{"DuplicateName", [](Beam& b) { b.actions[3].name = "imposed"; }, "actions[3].name"},
        Refusal{"EmptyName", [](Beam& b) { b.actions[0].name.clear(); }, "actions[0].name"},
        Refusal{"PsiAboveOne", [](Beam& b) { b.actions[2].psi1 = 1.5; }, "actions[2].psi1"},
        Refusal{"PsiNotANumber", [](Beam& b) { b.actions[4].psi2 = std::nan(""); },
                "actions[4].psi2"},
        Refusal{"UnknownAction", [](Beam& b) { b.loads[4].action = "plant"; }, "loads[4].action"},
        Refusal{"LoadWithoutAction", [](Beam& b) { b.loads[0].action.clear(); }, "loads[0].action"},
        Refusal{"CategoryOfAnotherKind", [](Beam& b) { b.loads[1].category = Category::variable; },
                "loads[1].category"},
        Refusal{"GroupAcrossActions", [](Beam& b) { b.loads[5].action = "snow"; },
                "loads[5].action"},
        Refusal{"TrafficActionUnknown", [](Beam& b) { b.traffic.action = "lorries"; },
                "traffic.action"},
        Refusal{"TrafficActionPermanent", [](Beam& b) { b.traffic.action = "self"; },
                "traffic.action"},
        Refusal{"ActionNamedWithoutActions",
                [](Beam& b) {
                    // With the action list emptied, the loads must lose their names as well;
                    // otherwise loads[0] would also name an action and the case would not isolate
                    // loads[2].
                    b.actions.clear();
                    for (Load& l : b.loads) {
                        l.action.clear();
                    }
                    b.loads[2].action = "finishes";
                },
                "loads[2].action"}),
    [](const ::testing::TestParamInfo<Refusal>& c) { return std::string(c.param.name); });

// The same scheme for a combination: the edit spoils the base combination built in the test, and
// the item is the expected path below the prefix passed to combinationFactors.
struct CombinationRefusal {
    const char* name;
    std::function<void(Combination&)> edit;
    const char* item;
};

class CombinationRefusals : public ::testing::TestWithParam<CombinationRefusal> {};

TEST_P(CombinationRefusals, NameTheField) {
    Combination c;
    c.name = "c";
    c.permanent = {1.35, 1.0};
    c.factors = {{"imposed", 1.5}};
    GetParam().edit(c);
    try {
        // The third argument is the path prefix that the refusal reports, so index 2 in the
        // expected items comes from this string and not from a real list of combinations.
        static_cast<void>(kelvo::combinationFactors(actionsBeam(true), c, "combinations[2]"));
        FAIL() << "accepted";
    } catch (const kelvo::InputError& e) {
        EXPECT_EQ(e.item(), GetParam().item) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    CombinationRefusals,
    ::testing::Values(CombinationRefusal{"UnknownAction",
                                         [](Combination& c) {
                                             // Replaces the base factors, so the unknown name is
                                             // the sole entry and the one reported.
                                             c.factors = {{"ice", 1.0}};
                                         },
                                         "combinations[2].factors.ice"},
                      CombinationRefusal{"FixedFactorOnAPermanentAction",
                                         [](Combination& c) {
                                             c.factors = {{"self", 1.0}};
                                         },
                                         "combinations[2].factors.self"},
                      CombinationRefusal{"PermanentFactorOnAVariableAction",
                                         [](Combination& c) {
                                             c.permanentActions = {{"snow", {1.0, 1.0}}};
                                         },
                                         "combinations[2].permanent.actions.snow"},
                      CombinationRefusal{"NegativeFactor",
                                         [](Combination& c) {
                                             // Traffic can be given a factor by name although it
                                             // is not among the listed actions, because the beam
                                             // carries a truck; what is refused here is the sign.
                                             c.factors = {{"traffic", -1.0}};
                                         },
                                         "combinations[2].factors.traffic"},
                      CombinationRefusal{"InfiniteLeadingFactor",
                                         [](Combination& c) {
                                             // The leading factor belongs to the leading rule, so
                                             // the rule is switched on along with the infinite
                                             // value.
                                             c.leadingRule = true;
                                             c.leading.factor = HUGE_VAL;
                                         },
                                         "combinations[2].leading.factor"},
                      CombinationRefusal{"NegativePermanentFactor",
                                         [](Combination& c) { c.permanent.favourable = -0.1; },
                                         "combinations[2].permanent.favourable"}),
    [](const ::testing::TestParamInfo<CombinationRefusal>& c) {
        return std::string(c.param.name);
    });

TEST(Combinations, ABeamWithActionsRefusesPlainFactorsAndSharedHinges) {
    const Beam beam = actionsBeam(false);
    const Model model(beam);
    try {
        // A plain set has one factor for all variable loads and was not compiled for the actions,
        // so it is refused under the name of the set.
        static_cast<void>(model.results(kSections, {}, {{"ultimate", {1.35, 1.0, 1.5}}}));
        FAIL() << "accepted";
    } catch (const kelvo::InputError& e) {
        EXPECT_EQ(e.item(), "factors.ultimate");
    }
    kelvo::Hinges hinges{kelvo::HingeMode::redistribution, {1.0, 0.8, 0.8, 1.0}};
    try {
        static_cast<void>(model.envelopes(kSections, hinges));
        FAIL() << "accepted";
    } catch (const kelvo::InputError& e) {
        EXPECT_EQ(e.item(), "hinges.mode");
    }
    // A set of partial factors compiled for the actions: each permanent action takes its own
    // factor.
    kelvo::PartialFactors compiled;
    // This overload turns a plain set into one compiled for the beam's actions. No leading rule or
    // psi enters: the check below takes 1.5 on every variable action at once.
    compiled.combination = std::make_shared<const kelvo::CombinationFactors>(
        kelvo::combinationFactors(beam, kelvo::PartialFactors{1.35, 1.0, 1.5}));
    const kelvo::Envelopes envelopes = model.envelopes(kSections);
    const Bound& m = envelopes.supports[1].moment;
    // The lower bound is checked, so a negative permanent part is the adverse one. The sign is
    // tested per action: with self at -50 and finishes at 10 the sum is -67.5 + 10 = -57.5,
    // whereas factoring their total of -40 would give -54.
    const auto adverse = [](double p) { return (p < 0.0 ? 1.35 : 1.0) * p; };
    EXPECT_NEAR(kelvo::factored(m, compiled).lower,
                adverse(m.actions[0]) + adverse(m.actions[2]) +
                    1.5 * (m.actions[4] + m.actions[6] + m.actions[8]),
                1e-12 * std::fabs(m.lower));
}

}  // namespace
