// kelvo.hpp: the C++ interface of Kelvo, a library for the analysis of continuous beams.
//
// A Beam describes spans, supports, end restraints and loads with typed values; a Model checks
// it, factors its three-moment equations once and then answers any number of analyses, of a
// beam of any size. The plastic-hinge setting is an argument of every call instead of
// process-wide state, so a Model (or several) may be used from many threads at once.
//
// Numbering (spans 1..n, supports 0..n, positions from the left support of their span), signs
// and units: docs/conventions.md. The model: docs/cpp-model.md.
//
// Invalid input throws kelvo::InputError before anything is computed. Its item() names the field
// the way a beam file writes it ("spans[1].length", "loads[3].position", vectors counted from 0)
// and its rule() says what the value breaks. Typed results (envelopes, extremes) that are not
// finite numbers, from magnitudes that each pass the rules but together exceed the range of a
// double, throw it too, naming what makes them so where one field does (a span, a load, a factor
// of a limit state); the views in the layout of the C functions (supports, span, spanAt) return
// such values as the C functions do.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kelvo.h"
#include "kelvo_traffic.hpp"

namespace kelvo {

// Limits of the C functions' analyses, and so of the views of a Model in their layout.
inline constexpr int kMaxBeamSpans = 10;
inline constexpr int kMaxBeamLoads = 50;
inline constexpr int kMaxSections = 12;

// Rotational flexibility of an end restraint that holds nothing: a pinned end.
inline constexpr double kPinnedEnd = 1e12;
inline constexpr double kFixedEnd = 0.0;
// The span number of a uniform load that acts on every span, each span on its own.
inline constexpr int kEverySpan = 0;

class KELVO_API InputError : public std::invalid_argument {
public:
    InputError(const std::string& item, const std::string& rule);
    InputError(const InputError&) = default;
    InputError& operator=(const InputError&) = default;
    ~InputError() override;

    // The field, e.g. "loads[3].position", and the rule it breaks.
    [[nodiscard]] const std::string& item() const noexcept;
    [[nodiscard]] const std::string& rule() const noexcept;

private:
    std::string item_;
    std::string rule_;
};

// One span: length, modulus of elasticity E and second moment of area I (EI is its bending
// stiffness).
struct Span {
    double length = 0.0;
    double E = 0.0;
    double I = 0.0;
};

// Rotational flexibilities of the two end restraints (end rotation per unit end moment):
// kFixedEnd for a clamped end, kPinnedEnd for a free rotation, anything between for a spring.
struct Ends {
    double left = kPinnedEnd;
    double right = kPinnedEnd;
};

enum class LoadKind : int { uniform = 1, point = 2, couple = 3, linear = 4, settlement = 5 };
enum class Category : int { permanent = 1, variable = 2 };

// The names that beam files and reports give the kinds and categories; null for a value outside
// the enumerations.
constexpr const char* loadKindName(LoadKind kind) {
    switch (kind) {
        case LoadKind::uniform:
            return "uniform";
        case LoadKind::point:
            return "point";
        case LoadKind::couple:
            return "couple";
        case LoadKind::linear:
            return "linear";
        case LoadKind::settlement:
            return "settlement";
    }
    return nullptr;
}

constexpr const char* categoryName(Category category) {
    switch (category) {
        case Category::permanent:
            return "permanent";
        case Category::variable:
            return "variable";
    }
    return nullptr;
}

// One load. `span` is the loaded span 1..n (kEverySpan for a uniform load on every span); for a
// settlement it is the settled support 0..n. Loads with the same non-empty group act together:
// they are linked in the order of Beam::loads, the last one closes the group, and they must share
// one category. A variable load outside a group enters each bound only where it makes it worse;
// a variable uniform load on every span does so span by span.
struct Load {
    LoadKind kind = LoadKind::uniform;
    int span = 1;
    double value = 0.0;     // intensity, force, couple, start intensity or settlement
    double position = 0.0;  // point, couple: abscissa; linear: where the load starts
    double endValue = 0.0;  // linear: intensity at position + length
    double length = 0.0;    // linear: loaded length
    Category category = Category::permanent;
    std::string group;
    // The action the load belongs to (Beam::actions), whose kind is the load's category; empty
    // in a beam without actions, where each category is one action.
    std::string action;

    static Load uniform(int span, double intensity, Category category = Category::permanent) {
        Load load;
        load.kind = LoadKind::uniform;
        load.span = span;
        load.value = intensity;
        load.category = category;
        return load;
    }
    static Load point(int span,
                      double force,
                      double position,
                      Category category = Category::permanent) {
        Load load = uniform(span, force, category);
        load.kind = LoadKind::point;
        load.position = position;
        return load;
    }
    static Load couple(int span,
                       double moment,
                       double position,
                       Category category = Category::permanent) {
        Load load = point(span, moment, position, category);
        load.kind = LoadKind::couple;
        return load;
    }
    static Load linear(int span,
                       double startIntensity,
                       double endIntensity,
                       double position,
                       double length,
                       Category category = Category::permanent) {
        Load load = point(span, startIntensity, position, category);
        load.kind = LoadKind::linear;
        load.endValue = endIntensity;
        load.length = length;
        return load;
    }
    static Load settlement(int support,
                           double displacement,
                           Category category = Category::permanent) {
        Load load = uniform(support, displacement, category);
        load.kind = LoadKind::settlement;
        return load;
    }
    Load& inGroup(std::string name) {
        group = std::move(name);
        return *this;
    }
};

// One action of the design codes' combinations: loads that act together as one permanent or
// variable action (self-weight, finishes, imposed load, snow, traffic). A variable action
// carries the combination factors psi0, psi1 and psi2 (0 to 1) of its accompanying values.
struct Action {
    std::string name;
    Category kind = Category::permanent;
    double psi0 = 1.0;
    double psi1 = 1.0;
    double psi2 = 1.0;
};

// The traffic's action when it names none (Traffic::action): a variable action of psi 1 unless
// Beam::actions holds one of that name.
inline constexpr const char* kTrafficAction = "traffic";

struct Beam {
    std::vector<Span> spans;
    // Vertical flexibility of each support 0..n (settlement per unit reaction); empty for a beam
    // on rigid supports.
    std::vector<double> supports;
    Ends ends;
    std::vector<Load> loads;
    // Moving loads (kelvo_traffic.hpp): a variable action whose envelopes join the bounds.
    Traffic traffic;
    // The actions of the loads, each named once (empty: the categories permanent and variable
    // are the two actions, and the traffic a third).
    std::vector<Action> actions;
};

enum class HingeMode : int { none = 0, redistribution = -1, capacity = -2 };

// Plastic-hinge setting of one analysis. With redistribution, coefficient c of a support scales
// its permanent moment by c, 0 <= c <= 1 (a hinge sheds moment, it never reverses or adds it);
// with capacity, c <= 0 is the hogging moment the support can carry. Give one coefficient per
// support 0..n; the library's remaining slots up to support 10 are filled with
// kRedistributionPadding or kCapacityPadding.
struct Hinges {
    HingeMode mode = HingeMode::none;
    std::vector<double> coefficients;
};

inline constexpr double kRedistributionPadding = 1.0;
inline constexpr double kCapacityPadding = -1e5;

// Support results of one combination code: -1 negative variable part, 0 lower bound,
// 1 permanent, 2 upper bound, 3 positive variable part (any other code: only the hinge
// correction). Support vectors hold n+1 values (supports 0..n); rotation vectors hold n+1 values
// indexed by span, element 0 unused.
struct SupportSums {
    std::vector<double> reaction;
    std::vector<double> moment;
    std::vector<double> momentRhs;
    std::vector<double> settlement;
    std::vector<double> leftRotation;
    std::vector<double> rightRotation;
};

// The four sign tables of one span analysis, 3 rows of 26 columns each, element (row, column) at
// 26*row + column; row 0 negative variable, row 1 permanent, row 2 positive variable.
// moment, shear: columns 2i and 2i+1 just left and just right of section i; deflection: column
// i; reaction: column 0 support s-1, column 1 support s.
struct SignTables {
    std::array<double, 78> moment{};
    std::array<double, 78> shear{};
    std::array<double, 78> deflection{};
    std::array<double, 78> reaction{};
};

// Envelope of one value. permanent: the permanent loads alone. lower and upper: the permanent
// value plus every variable contribution that lowers (raises) it, traffic included.
// negativeVariable and positiveVariable: the variable loads' contributions alone
// (negativeVariable <= 0 <= positiveVariable), the plastic-hinge correction counted once, in the
// permanent value. negativeTraffic and positiveTraffic: the extremes under the beam's traffic
// (0 without traffic). actions: in a beam with actions, two values per action of
// Model::actions(), in that order: a permanent action's value and 0, a variable action's
// negative and positive parts (its traffic included); empty otherwise, where the fields above
// are the parts of the default actions.
struct Bound {
    double permanent = 0.0;
    double lower = 0.0;
    double upper = 0.0;
    double negativeVariable = 0.0;
    double positiveVariable = 0.0;
    double negativeTraffic = 0.0;
    double positiveTraffic = 0.0;
    std::vector<double> actions = {};
};

// The factors of one action in one combination. A permanent action takes its unfavourable
// factor where it acts in the direction of the bound and its favourable factor otherwise, as a
// whole; a variable action enters a bound with its parts that make it worse, times its
// accompanying factor, or its leading factor when it leads (each variable action leading in
// turn, the worst choice kept). The factors already hold the action's psi.
struct ActionFactor {
    Category kind = Category::permanent;
    double unfavourable = 1.0;
    double favourable = 1.0;
    double accompanying = 0.0;
    double leading = 0.0;
};

// A combination compiled against the actions of a model (combinationFactors): one factor per
// action of Model::actions(), in that order; or, for an envelope of combinations, the worst of
// `worstOf` (then `actions` is empty).
struct CombinationFactors {
    bool leadingRule = false;
    std::vector<ActionFactor> actions;
    std::vector<CombinationFactors> worstOf;
};

// Partial factors of a limit state; traffic takes the variable factor unless it has its own.
// A set may instead be a combination of the model's actions (combinationFactors): when
// `combination` is set, the four factors are not read.
struct PartialFactors {
    double permanentUnfavourable = 1.0;
    double permanentFavourable = 1.0;
    double variable = 1.0;
    std::optional<double> traffic = std::nullopt;
    std::shared_ptr<const CombinationFactors> combination = nullptr;
};

// Factored bounds of one value. leadingLower and leadingUpper: for a combination with a leading
// rule, the action (index into Model::actions()) that leads in each bound, -1 where no variable
// action acts or the combination has no leading rule. governingLower and governingUpper: for an
// envelope of combinations, the one (index into CombinationFactors::worstOf) that gives each
// bound, -1 otherwise.
struct FactoredBound {
    double lower = 0.0;
    double upper = 0.0;
    int leadingLower = -1;
    int leadingUpper = -1;
    int governingLower = -1;
    int governingUpper = -1;
};

// The factored bounds of a combination of actions: the definition of factored() for sets that
// are combinations (CombinationFactors). Parts: two per action (Bound::actions).
KELVO_API FactoredBound combined(const Bound& bound, const CombinationFactors& combination);

// Factored bounds of one value: the permanent part takes the unfavourable factor when it acts in
// the direction of the bound (downward values for the lower bound, upward for the upper) and the
// favourable factor otherwise; the variable part takes the variable factor and the traffic part
// the traffic factor. A set that is a combination of actions is combined().
inline FactoredBound factored(const Bound& bound, const PartialFactors& factors) {
    if (factors.combination) {
        return combined(bound, *factors.combination);
    }
    const double p = bound.permanent;
    const double lowerFactor =
        p < 0.0 ? factors.permanentUnfavourable : factors.permanentFavourable;
    const double upperFactor =
        p > 0.0 ? factors.permanentUnfavourable : factors.permanentFavourable;
    const double traffic = factors.traffic.value_or(factors.variable);
    return {lowerFactor * p + factors.variable * bound.negativeVariable +
                traffic * bound.negativeTraffic,
            upperFactor * p + factors.variable * bound.positiveVariable +
                traffic * bound.positiveTraffic};
}

// A named set of partial factors: a limit state ("ultimate", "serviceability").
struct LimitState {
    std::string name;
    PartialFactors factors;
};

// A combination of actions as design codes write it (docs/combinations.md).
//  - permanent: the factors of every permanent action, unless `permanentActions` gives an
//    action its own.
//  - The variable part, in one of two forms: fixed factors per variable action (`factors`;
//    actions not named take 0), or a leading rule (leadingRule): each variable action in turn
//    leads, with leading.factor times its psi (1 for Psi::none), and the others accompany with
//    accompanying.factor times theirs; a bound keeps the worst choice.
enum class Psi : int { none = 0, psi0 = 1, psi1 = 2, psi2 = 3 };

constexpr const char* psiName(Psi psi) {
    switch (psi) {
        case Psi::none:
            return "none";
        case Psi::psi0:
            return "psi0";
        case Psi::psi1:
            return "psi1";
        case Psi::psi2:
            return "psi2";
    }
    return nullptr;
}

struct PermanentFactors {
    double unfavourable = 1.0;
    double favourable = 1.0;
};

struct VariableFactor {
    double factor = 1.0;
    Psi psi = Psi::none;
};

struct Combination {
    std::string name;
    PermanentFactors permanent;
    std::vector<std::pair<std::string, PermanentFactors>> permanentActions;
    bool leadingRule = false;
    std::vector<std::pair<std::string, double>> factors;
    VariableFactor leading;
    VariableFactor accompanying;
};

// A named group of combinations whose worst is reported (6.10a with 6.10b, the basic
// combinations of a load and resistance factor code).
struct CombinationEnvelope {
    std::string name;
    std::vector<std::string> combinations;
};

// The names of a beam's actions, in the order of the parts of Bound::actions and of
// CombinationFactors::actions: Beam::actions, then the traffic's action when the beam has
// traffic and no action of its name; without actions, "permanent" and "variable", then
// "traffic" when the beam has traffic.
KELVO_API std::vector<Action> modelActions(const Beam& beam);

// A combination compiled against a beam's actions (modelActions). InputError naming the field
// of the combination ("combinations[k].factors.snow", with `item` the combination's own name in
// the messages, e.g. "combinations[2]") for an action that does not exist, a permanent factor
// given to a variable action or a fixed factor to a permanent one, and factors that are not
// finite numbers of 0 or more.
KELVO_API CombinationFactors combinationFactors(const Beam& beam,
                                                const Combination& combination,
                                                const std::string& item);
// A set of partial factors as a combination of a beam's actions: the permanent factors on every
// permanent action, the variable factor on every variable action but the traffic's, which takes
// the traffic factor (the variable factor when the set has none).
KELVO_API CombinationFactors combinationFactors(const Beam& beam, const PartialFactors& factors);
// The envelope of combinations `group` of `combinations` (compiled already, in the order of
// their names): InputError naming item + ".combinations[i]" for a name that is not one of them.
KELVO_API CombinationFactors envelopeFactors(const CombinationEnvelope& group,
                                             const std::vector<std::string>& names,
                                             const std::vector<CombinationFactors>& combinations,
                                             const std::string& item);

// One section of a span: its abscissa from the left support of the span, the moment and shear
// just left and just right of it (they differ at a force or a couple placed there) and the
// deflection.
struct SectionEnvelope {
    double x = 0.0;
    Bound momentLeft;
    Bound momentRight;
    Bound shearLeft;
    Bound shearRight;
    Bound deflection;
};

struct SpanEnvelope {
    int span = 0;
    double length = 0.0;
    std::vector<SectionEnvelope> sections;  // sections 0..N, equally spaced
};

struct SupportEnvelope {
    Bound reaction;
    Bound moment;
    Bound settlement;
};

struct Envelopes {
    int sections = 0;                       // N, intervals per span
    std::vector<SpanEnvelope> spans;        // spans 1..n, in order
    std::vector<SupportEnvelope> supports;  // supports 0..n
    // The beam's traffic alone, with the placements of its extremes (empty without traffic);
    // the bounds above already hold it.
    TrafficEnvelopes traffic;
};

// The value of a bound where it is largest or smallest over a span, and its abscissa from the
// left support of the span. Where a force or a couple acts, both the value just left and the
// value just right of it count; at equal values the leftmost abscissa is given.
struct Extreme {
    double value = 0.0;
    double x = 0.0;
    // A factored bound's leading action and governing combination there (FactoredBound).
    int leading = -1;
    int governing = -1;
};

struct BoundExtremes {
    Extreme minimum;
    Extreme maximum;
};

struct FactoredExtremes {
    BoundExtremes lower;
    BoundExtremes upper;
};

// The extremes of one value over a whole span, for each bound: the permanent value, the lower
// and upper bounds, and the factored lower and upper bounds of each limit state (in the order
// the limit states were given). The envelope's extremes are lower.minimum and upper.maximum.
struct ValueExtremes {
    BoundExtremes permanent;
    BoundExtremes lower;
    BoundExtremes upper;
    std::vector<FactoredExtremes> factored;
};

// The extremes of a span over its whole length, whatever the sections of the envelopes: at
// the ends, at the forces and couples, at the ends of partial loads, and at the stationary
// points of each bound between them, to within about 1e-12 of the value's magnitude.
struct SpanExtremes {
    int span = 0;
    double length = 0.0;
    ValueExtremes moment;
    ValueExtremes shear;
    ValueExtremes deflection;
};

// Everything a report of a beam gives: the envelopes at the sections and the extremes of every
// span (spans 1..n, in order).
struct Results {
    Envelopes envelopes;
    std::vector<SpanExtremes> extremes;
};

// A checked beam with its factored three-moment equations. Cheap to copy (copies share the
// immutable data); every member function is const and safe to call from several threads at once.
//
// The envelopes come from the model's own engine and take a beam of any size: any number of
// spans, loads and intervals. Its loads of one group act together, summed over all of them and
// all their spans before they are classified, whatever their order and kind (the C functions'
// loop classifies a group closed by a uniform load on every span span by span); an end of
// flexibility kPinnedEnd or more is exactly pinned (moment 0). The views in the layout of the C
// functions (supports, span, spanAt, loadTable, hingeCoefficients) are the C functions' own
// results, to the last bit, and take a beam within their limits (kMaxBeamSpans spans,
// kMaxBeamLoads loads, kMaxSections intervals) only; larger beams are refused with InputError.
class KELVO_API Model {
public:
    // Checks the beam (InputError on the first broken rule) and factors its three-moment
    // equations; a beam whose equations are singular, or too ill-conditioned for double
    // precision to solve, is refused the same way, with a rule that says which.
    explicit Model(const Beam& beam);

    [[nodiscard]] const Beam& beam() const noexcept;
    [[nodiscard]] int spanCount() const noexcept;
    // Checks a hinge setting for this beam, as every analysis does (InputError naming the field):
    // one coefficient per support 0..n, capacities 0 or negative, redistribution factors 0 to 1.
    void checkHinges(const Hinges& hinges) const;

    // The support analysis of the C functions for one combination code.
    [[nodiscard]] SupportSums supports(int combination, const Hinges& hinges = {}) const;
    // The span analysis of the C functions of span 1..n at intervalCount + 1 equally spaced
    // sections (1..12).
    [[nodiscard]] SignTables span(int span, int intervalCount, const Hinges& hinges = {}) const;
    // The span analysis of the C functions at one abscissa of span 1..n (0 <= abscissa <= its
    // length).
    [[nodiscard]] SignTables spanAt(int span, double abscissa, const Hinges& hinges = {}) const;
    // Envelopes of the whole beam at `sections` intervals per span (1 or more).
    [[nodiscard]] Envelopes envelopes(int sections = kMaxSections, const Hinges& hinges = {}) const;
    // The envelope at one abscissa of span 1..n (0 <= abscissa <= its length).
    [[nodiscard]] SectionEnvelope sectionAt(int span,
                                            double abscissa,
                                            const Hinges& hinges = {}) const;
    // The extremes of every span over its whole length, the factored bounds of each limit state
    // included.
    [[nodiscard]] std::vector<SpanExtremes> extremes(
        const Hinges& hinges = {}, const std::vector<LimitState>& limitStates = {}) const;
    // The envelopes and the extremes together; also refuses envelopes whose factored bounds are
    // not finite.
    [[nodiscard]] Results results(int sections,
                                  const Hinges& hinges = {},
                                  const std::vector<LimitState>& limitStates = {}) const;

    // Influence lines: element [k][i] is the value `values[k]` under a unit downward force at
    // global abscissa positions[i] (0 beyond the beam), each computed from the force's own
    // response, exact at every position. A force on a support's abscissa stands just inside the
    // span on its right (the last span for the right end). InputError naming "locations[k]" for
    // a value that does not exist, "positions[i]" for a non-finite position.
    [[nodiscard]] std::vector<std::vector<double>> influenceLines(
        const std::vector<ValueAt>& values, const std::vector<double>& positions) const;
    // The same on one side of each position: InfluenceSide::at as above; left (right) the limit
    // as the force comes toward the position from the left (right). They differ from `at` only
    // on a value's own section, where they come from the line's exact cubic piece on that side
    // (fitted to four responses inside it), so whatever the beam's units no force just beside
    // the section is taken for one on it.
    [[nodiscard]] std::vector<std::vector<double>> influenceLines(
        const std::vector<ValueAt>& values,
        const std::vector<double>& positions,
        InfluenceSide side) const;
    // The listing of one value's influence line: the positions ascending, each once, with the
    // value's own section among them (a span value's; a support value has none); one point per
    // position, the force standing there, and on the section two points of its exact abscissa,
    // the left limit and then the right limit. InputError naming "value" (.span, .support, .x)
    // for a value that does not exist, "positions[i]" for a non-finite position.
    [[nodiscard]] std::vector<InfluencePoint> influenceListing(
        const ValueAt& value, const std::vector<double>& positions) const;
    // Envelopes under the beam's traffic (or another traffic, checked as the beam's is) at every
    // support and at `sections` intervals per span. envelopes() already adds the beam's traffic
    // into its bounds.
    [[nodiscard]] TrafficEnvelopes trafficEnvelopes(int sections = kMaxSections) const;
    [[nodiscard]] TrafficEnvelopes trafficEnvelopes(const Traffic& traffic, int sections) const;
    // The extremes of one value under the beam's traffic, with the value beside each (the shear
    // beside a moment, the moment beside a shear or a deflection, on the same side of the
    // section; the support moment beside a reaction and the reaction beside a support moment).
    // InputError naming "value" for a value that does not exist.
    [[nodiscard]] TrafficBound trafficExtremes(const ValueAt& value) const;

    // The loads table handed to the C functions, rows 0..m of 9 doubles (row 0 unused).
    [[nodiscard]] std::vector<double> loadTable() const;
    // The 11 plastic-hinge coefficients handed to the C functions (checked, padded).
    [[nodiscard]] std::array<double, 11> hingeCoefficients(const Hinges& hinges) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace kelvo
