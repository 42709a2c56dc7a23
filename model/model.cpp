// The Model: a checked beam, factored once by the engine, which gives the envelopes of a beam of
// any size. For a beam within the limits of the C functions, the views in their layout (support
// sums, sign tables, the loads table, the 11 hinge coefficients) are the C functions' own
// results: every such analysis works on its own copy of the loads table (the superposition loop
// writes loadSpan into it) and on its own hinge state (the analyses adjust its end
// coefficients), so concurrent calls on one Model share only data that nobody writes.
#include "model/model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/action_parts.h"
#include "model/engine/engine.h"
#include "model/traffic/traffic.h"
#include "model/unit_force_response.h"
#include "spans/analyses.h"

namespace kelvo {

// The text of what() joins both parts as "item: rule"; they are also kept apart, so that a caller
// can report the offending item and the broken rule separately without parsing the message.
InputError::InputError(const std::string& item, const std::string& rule)
    : std::invalid_argument(item + ": " + rule), item_(item), rule_(rule) {}

InputError::~InputError() = default;

// Returns a reference into the exception object, valid only as long as the caught exception lives.
const std::string& InputError::item() const noexcept {
    return item_;
}

const std::string& InputError::rule() const noexcept {
    return rule_;
}

namespace {

// Converts a count or index for the containers. The argument must not be negative: a negative int
// would wrap to a huge unsigned value.
std::size_t idx(int i) {
    return static_cast<std::size_t>(i);
}

// The loads table: row r + 1 for load r, each group linked in the order of the loads and closed
// by its last member.
std::vector<double> buildLoadTable(const Beam& beam) {
    const std::size_t m = beam.loads.size();
    // One row more than there are loads, all zero. Row 0 belongs to no load, which is what lets a
    // link of 0 mean the end of a group. Two loads give three rows.
    std::vector<double> table((m + 1) * kRowSize, 0.0);
    // For each group name, the row of the member seen last: the row whose link the next member has
    // to fill in.
    std::map<std::string, std::size_t> lastRowOfGroup;
    for (std::size_t i = 0; i < m; ++i) {
        const Load& load = beam.loads[i];
        const std::size_t r = i + 1;
        double* row = &table[r * kRowSize];
        row[loadTag] = static_cast<double>(r);
        row[loadKind] = static_cast<double>(static_cast<int>(load.kind));
        row[loadSpan] = static_cast<double>(load.span);
        row[loadValue] = load.value;
        // For the remaining kinds the position column stays 0, whatever the beam's own field
        // holds.
        if (load.kind == LoadKind::point || load.kind == LoadKind::couple ||
            load.kind == LoadKind::linear) {
            row[loadPosition] = load.position;
        }
        if (load.kind == LoadKind::linear) {
            row[loadEndValue] = load.endValue;
            row[loadLength] = load.length;
        }
        row[loadCategory] = static_cast<double>(static_cast<int>(load.category));
        row[loadNext] = 0.0;
        if (!load.group.empty()) {
            // emplace adds the first member of a group, and otherwise leaves the entry alone and
            // returns where it is. If loads 1, 2 and 4 share a group, the links become 1 to 2, 2
            // to 4, and 0 in row 4, so a link always leads to a higher row.
            const auto [previous, inserted] = lastRowOfGroup.emplace(load.group, r);
            if (!inserted) {
                table[previous->second * kRowSize + loadNext] = static_cast<double>(r);
                previous->second = r;
            }
        }
    }
    return table;
}

// The arrays and the inverted matrix of the C functions, for the views in their layout.
void buildCLayout(ModelState& state) {
    const Beam& beam = state.beam;
    // Spans use slots 1 to n and leave slot 0 at zero, while supports use 0 to n. A beam of 3
    // spans therefore has a size of 4. The fixed arrays are indexed without a test, so the caller
    // must have compared n with the limit first.
    state.size = idx(state.n) + 1;
    for (std::size_t i = 1; i < state.size; ++i) {
        state.spanLength[i] = beam.spans[i - 1].length;
        state.modulus[i] = beam.spans[i - 1].E;
        state.inertia[i] = beam.spans[i - 1].I;
    }
    for (std::size_t i = 0; i < beam.supports.size(); ++i) {
        state.supportFlex[i] = beam.supports[i];
    }
    state.loads = buildLoadTable(beam);
    if (checkLoads(state.n, state.m, state.loads) != Status::ok) {
        // The checks above leave nothing for this to find; it guards the analyses' contract.
        throw InputError("loads", "the loads table does not form closed groups");
    }
    // The matrix gets its full (n+1) x (n+1) extent before the call, which receives storage to
    // fill. In the call, the first group of views is writable and the second is read-only, all cut
    // to the n+1 slots in use.
    state.matrix.assign(state.size * state.size, 0.0);
    const std::size_t size = state.size;
    const Status status = classic::buildThreeMomentMatrix(
        state.n,
        {std::span(state.flexLeft).first(size), std::span(state.flexCross).first(size),
         std::span(state.flexRight).first(size), std::span(state.spanStiffness).first(size)},
        {std::span<const double>(state.spanLength).first(size),
         std::span<const double>(state.modulus).first(size),
         std::span<const double>(state.inertia).first(size),
         std::span<const double>(state.supportFlex).first(size), beam.ends.left, beam.ends.right},
        state.matrix);
    // The C functions judge a pivot below 1e-20 singular, whatever the beam's units; the engine
    // solves such a beam, and only the views in their layout are refused.
    state.cMatrix = status == Status::ok;
}

// The beam and its loads as the engine takes them: stiffness E*I per span, groups numbered in
// the order of their first load.
engine::BeamInput engineBeam(const Beam& beam) {
    engine::BeamInput input;
    for (const Span& span : beam.spans) {
        input.length.push_back(span.length);
        // Only the product reaches the engine: spans with E = 2, I = 3 and with E = 6, I = 1 are
        // the same to it if their lengths agree.
        input.stiffness.push_back(span.E * span.I);
    }
    input.supportFlex = beam.supports;
    input.endLeft = beam.ends.left;
    input.endRight = beam.ends.right;
    return input;
}

// Keeps the order of the beam's loads, so that load i of the beam is element i here.
std::vector<engine::Load> engineLoads(const Beam& beam) {
    std::vector<engine::Load> loads;
    loads.reserve(beam.loads.size());
    std::map<std::string, int> groups;
    for (const Load& load : beam.loads) {
        engine::Load e;
        // The conversion goes by number, so LoadKind and engine::Kind must list their kinds in the
        // same order. A kind added to one needs the same place in the other.
        e.action.kind = static_cast<engine::Kind>(static_cast<int>(load.kind));
        e.action.span = load.span;
        e.action.value = load.value;
        if (load.kind == LoadKind::point || load.kind == LoadKind::couple ||
            load.kind == LoadKind::linear) {
            e.action.position = load.position;
        }
        if (load.kind == LoadKind::linear) {
            e.action.endValue = load.endValue;
            e.action.length = load.length;
        }
        e.variable = load.category == Category::variable;
        // The load's action, as the results number them (modelActions).
        if (beam.actions.empty()) {
            // Without named actions there are just two tags, 0 for permanent loads and 1 for
            // variable ones.
            e.tag = e.variable ? 1 : 0;
        } else {
            // The tag is the place of the action in beam.actions. A name without a match would
            // give the size of that list, one past the last valid tag, so the names have to be
            // checked before this runs.
            const auto action =
                std::find_if(beam.actions.begin(), beam.actions.end(),
                             [&load](const Action& a) { return a.name == load.action; });
            e.tag = static_cast<int>(action - beam.actions.begin());
        }
        if (!load.group.empty()) {
            // The size is read before the insertion, so a new group gets the number of groups seen
            // so far: 0, then 1, then 2. For a known name emplace changes nothing and the existing
            // number is used. A load without a group keeps the default of engine::Load.
            e.group = groups.emplace(load.group, static_cast<int>(groups.size())).first->second;
        }
        loads.push_back(e);
    }
    return loads;
}

}  // namespace

// Runs the checks before anything is computed, fills a local Impl, and hands it to impl_ as the
// last step, so an exception on the way leaves no half-built model.
Model::Model(const Beam& beam) {
    checkBeam(beam);
    checkSpanFlexibilities(beam);
    auto impl = std::make_shared<Impl>();
    impl->beam = beam;
    impl->n = static_cast<int>(beam.spans.size());
    impl->m = static_cast<int>(beam.loads.size());
    try {
        impl->solver = std::make_shared<const engine::Beam>(engineBeam(beam));
    } catch (const engine::Refusal& refusal) {
        // The engine has its own exception type; it is turned into an InputError with the same
        // item and rule, the type that callers of the model handle.
        throw InputError(refusal.item(), refusal.rule());
    }
    impl->engineLoads = engineLoads(beam);
    // Both limits must hold. A beam with 11 spans, or with 51 loads, skips the C arrays and still
    // has its solver and engine loads, which is all the envelopes need.
    impl->cLayout = impl->n <= kMaxBeamSpans && impl->m <= kMaxBeamLoads;
    if (impl->cLayout) {
        buildCLayout(*impl);
    }
    impl_ = std::move(impl);
}

const Beam& Model::beam() const noexcept {
    return impl_->beam;
}

int Model::spanCount() const noexcept {
    return impl_->n;
}

void Model::checkHinges(const Hinges& hinges) const {
    // The qualified name is needed: without it the lookup would stop at this member function,
    // which takes a single argument.
    kelvo::checkHinges(hinges, impl_->n);
}

namespace {

// The views in the layout of the C functions hold a beam within their limits.
void requireCLayout(const ModelState& state) {
    // Spans are tested before loads, so a beam beyond both limits is refused for its spans.
    if (state.n > kMaxBeamSpans) {
        throw InputError("spans", "a beam of " + std::to_string(state.n) +
                                      " spans does not fit the layout of the C functions (at "
                                      "most 10 spans); envelopes() analyses it");
    }
    if (state.m > kMaxBeamLoads) {
        throw InputError("loads", "a beam of " + std::to_string(state.m) +
                                      " loads does not fit the layout of the C functions (at "
                                      "most 50 loads); envelopes() analyses it");
    }
}

void requireCMatrix(const ModelState& state) {
    // The layout comes first because cMatrix is also false for a beam beyond the limits, and that
    // beam should be refused for its size and not for a pivot.
    requireCLayout(state);
    if (!state.cMatrix) {
        throw InputError("spans",
                         "the C functions cannot invert the three-moment matrix of this beam "
                         "(a pivot below 1e-20 in its units); envelopes() analyses it");
    }
}

}  // namespace

// Needs the layout but not an invertible matrix. The caller gets a copy and may change it freely.
std::vector<double> Model::loadTable() const {
    requireCLayout(*impl_);
    return impl_->loads;
}

// The coefficients after checking and padding, as an analysis would receive them at its start.
// Like the loads table, they do not depend on the matrix being invertible.
std::array<double, 11> Model::hingeCoefficients(const Hinges& hinges) const {
    requireCLayout(*impl_);
    const HingeState state = hingeStateOf(hinges, impl_->n);
    std::array<double, 11> coefficients{};
    for (std::size_t i = 0; i < kSupportSlots; ++i) {
        coefficients[i] = state.coefficients[i];
    }
    return coefficients;
}

namespace {

SupportSums runSupports(const ModelState& impl, int combination, HingeState hinge) {
    std::vector<double> loads = impl.loads;
    SupportSums result;
    // The vectors get their n+1 slots before the views below are taken: the analysis writes
    // through those views and cannot grow a vector, and resizing one later would leave its view
    // dangling.
    for (std::vector<double>* v :
         {&result.reaction, &result.moment, &result.momentRhs, &result.settlement,
          &result.leftRotation, &result.rightRotation}) {
        v->assign(impl.size, 0.0);
    }
    // The analysis needs somewhere to write the shears, but SupportSums has no place for them, so
    // they end with this call.
    std::vector<double> leftShear(impl.size, 0.0);
    std::vector<double> rightShear(impl.size, 0.0);
    const kelvo::SupportResults out{result.leftRotation, result.rightRotation, leftShear,
                                    rightShear,          result.reaction,      result.settlement,
                                    result.momentRhs,    result.moment};
    classic::supportAnalysis(impl.analysisBeam(), impl.m, combination, loads, out, hinge);
    return result;
}

SignTables runSpan(const ModelState& impl, const SpanRequest& request, HingeState hinge) {
    std::vector<double> loads = impl.loads;
    SignTables tables;
    // Work space of this call alone. It must stay alive until the analysis returns, because the
    // analysis works through a view of it.
    RunStorage storage;
    classic::spanAnalysis(impl.analysisBeam(), impl.m, request, loads, storage.view(impl.n),
                          {tables.moment, tables.shear, tables.deflection, tables.reaction}, hinge);
    return tables;
}

// Has to run before anything indexes by span: the index is span - 1 converted to unsigned, so span
// 0 would become a huge number.
void checkSpanIndex(int span, int n) {
    if (span < 1 || span > n) {
        throw InputError("span", "the beam has no span " + std::to_string(span) +
                                     " (spans are 1 to " + std::to_string(n) + ")");
    }
}

// Reads the beam itself and not the array of the C layout, so it also works for a beam beyond the
// C limits.
double spanLength(const ModelState& state, int span) {
    return state.beam.spans[idx(span - 1)].length;
}

void checkAbscissa(const ModelState& state, int span, double abscissa) {
    const double length = spanLength(state, span);
    // Written as a negated test so that NaN, which fails every comparison, is refused too. Both
    // ends belong to the span: for a length of 6, the abscissae 0 and 6 pass.
    if (!(abscissa >= 0.0 && abscissa <= length)) {
        throw InputError("abscissa", formatNumber(abscissa) + " lies outside span " +
                                         std::to_string(span) + ", whose length is " +
                                         formatNumber(length));
    }
}

// The traffic parts of the bounds are still 0 here; the envelopes add them afterwards in
// addTraffic.
SectionEnvelope sectionOf(double x, const engine::PointSums& sums) {
    SectionEnvelope section;
    section.x = x;
    section.momentLeft = boundOf(sums.momentLeft);
    section.momentRight = boundOf(sums.momentRight);
    section.shearLeft = boundOf(sums.shearLeft);
    section.shearRight = boundOf(sums.shearRight);
    section.deflection = boundOf(sums.deflection);
    return section;
}

// Indexes the traffic by the places of the result, so both must cover the same supports, spans and
// sections. Call it once per result, since addTrafficTo adds to the lower and upper bounds each
// time.
void addTraffic(const ModelState& state, const TrafficEnvelopes& traffic, Envelopes& result) {
    for (std::size_t j = 0; j < result.supports.size(); ++j) {
        SupportEnvelope& support = result.supports[j];
        addTrafficTo(support.reaction, traffic.supports[j].reaction);
        addTrafficTo(support.moment, traffic.supports[j].moment);
        // The settlement follows from the reaction: with a flexibility of 0.5, traffic reactions
        // of -2 and 10 add -1 and 5. A flexibility of 0 adds nothing.
        addTrafficTo(support.settlement, traffic.supports[j].reaction,
                     state.solver->supportFlex(static_cast<int>(j)));
    }
    for (std::size_t s = 0; s < result.spans.size(); ++s) {
        for (std::size_t i = 0; i < result.spans[s].sections.size(); ++i) {
            SectionEnvelope& section = result.spans[s].sections[i];
            const TrafficSection& t = traffic.spans[s].sections[i];
            addTrafficTo(section.momentLeft, t.moment);
            addTrafficTo(section.momentRight, t.moment);
            addTrafficTo(section.shearLeft, t.shear);
            addTrafficTo(section.shearRight, t.shear);
            addTrafficTo(section.deflection, t.deflection);
        }
    }
}

engine::Superposition superposeAt(const ModelState& state,
                                  const Hinges& hinges,
                                  std::span<const engine::SectionPoint> points) {
    checkHinges(hinges, state.n);
    // The mode is passed on as its number, so HingeMode and the engine must agree on those
    // numbers.
    const engine::HingeInput input{static_cast<int>(hinges.mode), hinges.coefficients};
    try {
        return engine::superpose(*state.solver, state.engineLoads, input, points);
    } catch (const engine::Refusal& refusal) {
        throw InputError(refusal.item(), refusal.rule());
    }
}

}  // namespace

engine::PointSuperposition pointSuperposition(const ModelState& state,
                                              const Hinges& hinges,
                                              int intervals,
                                              engine::Superposition* atSections) {
    checkHinges(hinges, state.n);
    const engine::HingeInput input{static_cast<int>(hinges.mode), hinges.coefficients};
    try {
        // Built inside the return statement, so that a refusal thrown during its construction is
        // still caught here.
        return {state.solver, state.engineLoads, input, intervals, atSections};
    } catch (const engine::Refusal& refusal) {
        throw InputError(refusal.item(), refusal.rule());
    }
}

SupportSums Model::supports(int combination, const Hinges& hinges) const {
    requireCMatrix(*impl_);
    return runSupports(*impl_, combination, hingeStateOf(hinges, impl_->n));
}

SignTables Model::span(int span, int intervalCount, const Hinges& hinges) const {
    checkSpanIndex(span, impl_->n);
    checkSections(intervalCount);
    requireCMatrix(*impl_);
    const HingeState hinge = hingeStateOf(hinges, impl_->n);
    // No abscissa is needed, as the interval count sets the sections. The length may come from the
    // C array because requireCMatrix has already made sure that the array was filled.
    return runSpan(*impl_, {intervalCount, impl_->spanLength[idx(span)], 0.0, span}, hinge);
}

SignTables Model::spanAt(int span, double abscissa, const Hinges& hinges) const {
    checkSpanIndex(span, impl_->n);
    checkAbscissa(*impl_, span, abscissa);
    requireCMatrix(*impl_);
    const HingeState hinge = hingeStateOf(hinges, impl_->n);
    // An interval count of 0 asks for the single section at the abscissa.
    return runSpan(*impl_, {0, spanLength(*impl_, span), abscissa, span}, hinge);
}

Envelopes Model::envelopes(int sections, const Hinges& hinges) const {
    // Checked before the count is used to lay out the sections.
    checkIntervals(sections);
    const std::vector<engine::SectionPoint> points =
        engine::equalSections(*impl_->solver, sections);
    return envelopesFrom(*this, *impl_, sections, hinges, superposeAt(*impl_, hinges, points));
}

Envelopes envelopesFrom(const Model& model,
                        const ModelState& state,
                        int sections,
                        const Hinges& hinges,
                        const engine::Superposition& sums) {
    // Repeats the call that placed the sections of the sums, to get their abscissae. Element p of
    // both lists must be the same section, so the sums have to come from equalSections with this
    // same interval count.
    const std::vector<engine::SectionPoint> points = engine::equalSections(*state.solver, sections);
    Envelopes result;
    result.sections = sections;
    result.spans.reserve(idx(state.n));
    std::size_t p = 0;
    for (int s = 1; s <= state.n; ++s) {
        SpanEnvelope spanEnvelope;
        spanEnvelope.span = s;
        spanEnvelope.length = spanLength(state, s);
        spanEnvelope.sections.reserve(idx(sections) + 1);
        // p runs on through all spans while i restarts, because the points are listed span after
        // span. With 4 intervals a span has 5 points, so span 2 takes points 5 to 9.
        for (int i = 0; i <= sections; ++i, ++p) {
            spanEnvelope.sections.push_back(sectionOf(points[p].x, sums.points[p]));
        }
        result.spans.push_back(std::move(spanEnvelope));
    }
    result.supports.reserve(sums.supports.size());
    for (const engine::SupportSums& support : sums.supports) {
        result.supports.push_back(
            {boundOf(support.reaction), boundOf(support.moment), boundOf(support.settlement)});
    }
    if (!state.beam.traffic.empty()) {
        result.traffic = model.trafficEnvelopes(sections);
        addTraffic(state, result.traffic, result);
    }
    addActionParts(state, hinges, result);
    // Comes last so that it also sees what the traffic and the actions have added. The callback
    // analyses whatever beam it is given as a new Model, at the same sections and hinges.
    checkFiniteEnvelopes(state.beam, result, [sections, &hinges](const Beam& part) {
        return Model(part).envelopes(sections, hinges);
    });
    return result;
}

SectionEnvelope Model::sectionAt(int span, double abscissa, const Hinges& hinges) const {
    checkSpanIndex(span, impl_->n);
    checkAbscissa(*impl_, span, abscissa);
    // The view below refers to this local, which therefore has to live until superposeActions has
    // used it too.
    const engine::SectionPoint point{span, abscissa};
    const std::span<const engine::SectionPoint> points(&point, 1);
    const engine::Superposition sums = superposeAt(*impl_, hinges, points);
    SectionEnvelope section = sectionOf(abscissa, sums.points.front());
    const ActionParts parts(*impl_, hinges);
    if (!parts.empty()) {
        const std::vector<engine::Superposition> own = superposeActions(*impl_, parts, points);
        std::vector<engine::Sums> at(own.size());
        // Pairs each bound of the section with the member of PointSums that it comes from, so one
        // loop serves all five quantities. The pointers lead into section, so parts.fill writes
        // straight into the result.
        for (auto [bound, pick] :
             {std::pair{&section.momentLeft, &engine::PointSums::momentLeft},
              std::pair{&section.momentRight, &engine::PointSums::momentRight},
              std::pair{&section.shearLeft, &engine::PointSums::shearLeft},
              std::pair{&section.shearRight, &engine::PointSums::shearRight},
              std::pair{&section.deflection, &engine::PointSums::deflection}}) {
            // Collects one quantity from each action's own superposition, which holds just the one
            // point asked for. The buffer is reused, and overwritten in full, for the next
            // quantity.
            std::transform(
                own.begin(), own.end(), at.begin(),
                [pick = pick](const engine::Superposition& s) { return s.points.front().*pick; });
            parts.fill(*bound, at);
        }
    }
    return section;
}

std::vector<std::vector<double>> Model::influenceLines(const std::vector<ValueAt>& values,
                                                       const std::vector<double>& positions) const {
    const EngineUnitForce response(*impl_->solver);
    return traffic::influenceLines(response, values, positions);
}

TrafficEnvelopes Model::trafficEnvelopes(int sections) const {
    return trafficEnvelopes(impl_->beam.traffic, sections);
}

// The traffic given here may differ from the beam's own; the beam supplies only the stiffness
// behind the unit force response.
TrafficEnvelopes Model::trafficEnvelopes(const Traffic& traffic, int sections) const {
    checkIntervals(sections);
    const EngineUnitForce response(*impl_->solver);
    TrafficEnvelopes result = traffic::trafficEnvelopes(response, traffic, sections);
    // Follows the sections because it works from the section values already in the result.
    addTrafficSpanExtremes(*impl_, traffic, result);
    return result;
}

TrafficBound Model::trafficExtremes(const ValueAt& value) const {
    const EngineUnitForce response(*impl_->solver);
    return traffic::trafficExtremes(response, impl_->beam.traffic, value);
}

}  // namespace kelvo
