// The Model: a checked beam with its inverted three-moment matrix and its loads table. Every
// analysis works on its own copy of the loads table (the superposition loop writes loadSpan into
// it) and on its own hinge state (the analyses adjust its end coefficients), so concurrent calls
// on one Model share only data that nobody writes.
#include "model/model.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/superposition.h"
#include "common/status.h"
#include "loads/loads.h"
#include "spans/spans.h"
#include "threemoment/three_moment.h"

namespace kelvo {

InputError::InputError(const std::string& item, const std::string& rule)
    : std::invalid_argument(item + ": " + rule), item_(item), rule_(rule) {}

InputError::~InputError() = default;

const std::string& InputError::item() const noexcept {
    return item_;
}

const std::string& InputError::rule() const noexcept {
    return rule_;
}

// The checked beam and what every analysis reads of it.
struct ModelState {
    Beam beam;
    int n = 0;
    int m = 0;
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

namespace {

std::size_t idx(int i) {
    return static_cast<std::size_t>(i);
}

// The loads table: row r + 1 for load r, each group linked in the order of the loads and closed
// by its last member.
std::vector<double> buildLoadTable(const Beam& beam) {
    const std::size_t m = beam.loads.size();
    std::vector<double> table((m + 1) * kRowSize, 0.0);
    std::map<std::string, std::size_t> lastRowOfGroup;
    for (std::size_t i = 0; i < m; ++i) {
        const Load& load = beam.loads[i];
        const std::size_t r = i + 1;
        double* row = &table[r * kRowSize];
        row[loadTag] = static_cast<double>(r);
        row[loadKind] = static_cast<double>(static_cast<int>(load.kind));
        row[loadSpan] = static_cast<double>(load.span);
        row[loadValue] = load.value;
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
            const auto [previous, inserted] = lastRowOfGroup.emplace(load.group, r);
            if (!inserted) {
                table[previous->second * kRowSize + loadNext] = static_cast<double>(r);
                previous->second = r;
            }
        }
    }
    return table;
}

}  // namespace

Model::Model(const Beam& beam) {
    checkBeam(beam);
    auto impl = std::make_shared<Impl>();
    impl->beam = beam;
    impl->n = static_cast<int>(beam.spans.size());
    impl->m = static_cast<int>(beam.loads.size());
    impl->size = idx(impl->n) + 1;
    for (std::size_t i = 1; i < impl->size; ++i) {
        impl->spanLength[i] = beam.spans[i - 1].length;
        impl->modulus[i] = beam.spans[i - 1].E;
        impl->inertia[i] = beam.spans[i - 1].I;
    }
    for (std::size_t i = 0; i < beam.supports.size(); ++i) {
        impl->supportFlex[i] = beam.supports[i];
    }
    impl->loads = buildLoadTable(beam);
    if (checkLoads(impl->n, impl->m, impl->loads) != Status::ok) {
        // The checks above leave nothing for this to find; it guards the analyses' contract.
        throw InputError("loads", "the loads table does not form closed groups");
    }
    impl->matrix.assign(impl->size * impl->size, 0.0);
    const std::size_t size = impl->size;
    const Status status = CONSTRUIT_MATRICE(
        impl->n,
        {std::span(impl->flexLeft).first(size), std::span(impl->flexCross).first(size),
         std::span(impl->flexRight).first(size), std::span(impl->spanStiffness).first(size)},
        {std::span<const double>(impl->spanLength).first(size),
         std::span<const double>(impl->modulus).first(size),
         std::span<const double>(impl->inertia).first(size),
         std::span<const double>(impl->supportFlex).first(size), beam.ends.left, beam.ends.right},
        impl->matrix);
    if (status != Status::ok) {
        throw InputError("spans",
                         "the three-moment matrix of the beam is singular: the lengths, "
                         "stiffnesses and flexibilities do not make a beam that carries load");
    }
    impl_ = std::move(impl);
}

const Beam& Model::beam() const noexcept {
    return impl_->beam;
}

int Model::spanCount() const noexcept {
    return impl_->n;
}

std::vector<double> Model::loadTable() const {
    return impl_->loads;
}

std::array<double, 11> Model::hingeCoefficients(const Hinges& hinges) const {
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
    for (std::vector<double>* v :
         {&result.reaction, &result.moment, &result.momentRhs, &result.settlement,
          &result.leftRotation, &result.rightRotation}) {
        v->assign(impl.size, 0.0);
    }
    std::vector<double> leftShear(impl.size, 0.0);
    std::vector<double> rightShear(impl.size, 0.0);
    const kelvo::SupportResults out{result.leftRotation, result.rightRotation, leftShear,
                                    rightShear,          result.reaction,      result.settlement,
                                    result.momentRhs,    result.moment};
    CALCULS_APPUIS(impl.analysisBeam(), impl.m, combination, loads, out, hinge);
    return result;
}

SignTables runSpan(const ModelState& impl, const SpanRequest& request, HingeState hinge) {
    std::vector<double> loads = impl.loads;
    SignTables tables;
    RunStorage storage;
    CALCULS_TRAVEES(impl.analysisBeam(), impl.m, request, loads, storage.view(impl.n),
                    {tables.moment, tables.shear, tables.deflection, tables.reaction}, hinge);
    return tables;
}

void checkSpanIndex(int span, int n) {
    if (span < 1 || span > n) {
        throw InputError("span", "the beam has no span " + std::to_string(span) +
                                     " (spans are 1 to " + std::to_string(n) + ")");
    }
}

}  // namespace

SupportSums Model::supports(int combination, const Hinges& hinges) const {
    return runSupports(*impl_, combination, hingeStateOf(hinges, impl_->n));
}

SignTables Model::span(int span, int intervalCount, const Hinges& hinges) const {
    checkSpanIndex(span, impl_->n);
    checkSections(intervalCount);
    const HingeState hinge = hingeStateOf(hinges, impl_->n);
    return runSpan(*impl_, {intervalCount, impl_->spanLength[idx(span)], 0.0, span}, hinge);
}

SignTables Model::spanAt(int span, double abscissa, const Hinges& hinges) const {
    checkSpanIndex(span, impl_->n);
    const double length = impl_->spanLength[idx(span)];
    if (!(abscissa >= 0.0 && abscissa <= length)) {
        throw InputError("abscissa", formatNumber(abscissa) + " lies outside span " +
                                         std::to_string(span) + ", whose length is " +
                                         formatNumber(length));
    }
    const HingeState hinge = hingeStateOf(hinges, impl_->n);
    return runSpan(*impl_, {0, length, abscissa, span}, hinge);
}

Envelopes Model::envelopes(int sections, const Hinges& hinges) const {
    checkSections(sections);
    const HingeState hinge = hingeStateOf(hinges, impl_->n);
    const Impl& impl = *impl_;
    Envelopes result;
    result.sections = sections;
    for (int s = 1; s <= impl.n; ++s) {
        const SpanRequest request{sections, impl.spanLength[idx(s)], 0.0, s};
        const SignTables tables = runSpan(impl, request, hinge);
        SpanEnvelope spanEnvelope;
        spanEnvelope.span = s;
        spanEnvelope.length = request.analysedSpanLength;
        for (int i = 0; i <= sections; ++i) {
            const std::size_t c = idx(i);
            SectionEnvelope section;
            section.x = sectionAbscissa(request, i);
            section.momentLeft = boundOfColumn(tables.moment, 2 * c);
            section.momentRight = boundOfColumn(tables.moment, 2 * c + 1);
            section.shearLeft = boundOfColumn(tables.shear, 2 * c);
            section.shearRight = boundOfColumn(tables.shear, 2 * c + 1);
            section.deflection = boundOfColumn(tables.deflection, c);
            spanEnvelope.sections.push_back(section);
        }
        result.spans.push_back(std::move(spanEnvelope));
    }
    // The support analysis adds the hinge correction to every combination code, also to the
    // variable parts -1 and 3; code 5 takes no load and returns the correction alone, which
    // leaves the variable parts without it.
    const SupportSums permanent = runSupports(impl, 1, hinge);
    const SupportSums lower = runSupports(impl, 0, hinge);
    const SupportSums upper = runSupports(impl, 2, hinge);
    const SupportSums negative = runSupports(impl, -1, hinge);
    const SupportSums positive = runSupports(impl, 3, hinge);
    const SupportSums correction = runSupports(impl, 5, hinge);
    auto bound = [](const std::vector<double>& p, const std::vector<double>& lo,
                    const std::vector<double>& hi, const std::vector<double>& neg,
                    const std::vector<double>& pos, const std::vector<double>& corr,
                    std::size_t i) {
        return Bound{p[i], lo[i], hi[i], neg[i] - corr[i], pos[i] - corr[i]};
    };
    for (std::size_t i = 0; i < impl.size; ++i) {
        SupportEnvelope support;
        support.reaction = bound(permanent.reaction, lower.reaction, upper.reaction,
                                 negative.reaction, positive.reaction, correction.reaction, i);
        support.moment = bound(permanent.moment, lower.moment, upper.moment, negative.moment,
                               positive.moment, correction.moment, i);
        support.settlement =
            bound(permanent.settlement, lower.settlement, upper.settlement, negative.settlement,
                  positive.settlement, correction.settlement, i);
        result.supports.push_back(support);
    }
    checkFiniteEnvelopes(impl.beam, result, [sections, &hinges](const Beam& part) {
        return Model(part).envelopes(sections, hinges);
    });
    return result;
}

}  // namespace kelvo
