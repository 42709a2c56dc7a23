// Fuzz target of the model's results: a beam of a few spans and loads, a plastic-hinge setting
// and a limit state, every number free (NaN, infinities, subnormals, huge values) or, by a flag
// per field, within the range of real beams. The model either refuses the input with
// InputError, or gives finite extremes, each minimum at most its maximum and placed on its span,
// which no section of the envelopes passes away from a force or a couple (within 1e-4 of one
// the sections show both sides of it at the section's own abscissa).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "kelvo/kelvo.hpp"

namespace {

using kelvo::fuzz::FuzzInput;
using kelvo::fuzz::require;

double number(FuzzInput& in, double low, double high) {
    return in.flag() ? in.between(low, high) : in.value();
}

kelvo::Beam readBeam(FuzzInput& in) {
    kelvo::Beam beam;
    const int n = std::clamp(in.count(1, 3), 0, 12);
    for (int i = 0; i < n; ++i) {
        beam.spans.push_back({number(in, 1.0, 12.0), number(in, 1e7, 3e8), number(in, 1e-5, 1e-2)});
    }
    if (in.flag()) {
        for (int i = 0; i <= n; ++i) {
            beam.supports.push_back(in.flag() ? 0.0 : number(in, 0.0, 1e-4));
        }
    }
    beam.ends = {in.flag() ? kelvo::kPinnedEnd : number(in, 0.0, 1e-3),
                 in.flag() ? kelvo::kFixedEnd : number(in, 0.0, 1e-3)};
    const int m = std::clamp(in.count(0, 6), 0, 8);
    for (int r = 0; r < m; ++r) {
        kelvo::Load load;
        load.kind = static_cast<kelvo::LoadKind>(in.count(1, 5));
        load.span = in.count(0, n);
        const double length = load.span >= 1 && load.span <= n
                                  ? beam.spans[static_cast<std::size_t>(load.span - 1)].length
                                  : 1.0;
        load.value = number(in, -100.0, 100.0);
        load.position = number(in, 0.0, std::isfinite(length) ? length : 1.0);
        load.endValue = number(in, -100.0, 100.0);
        load.length = in.flag() ? 0.0 : number(in, 0.0, 1.0) * (length - load.position);
        load.category = in.flag() ? kelvo::Category::variable : kelvo::Category::permanent;
        if (in.flag()) {
            load.group.assign(1, in.flag() ? 'a' : 'b');
        }
        beam.loads.push_back(load);
    }
    return beam;
}

kelvo::Hinges readHinges(FuzzInput& in, std::size_t supports) {
    kelvo::Hinges hinges;
    const std::uint8_t mode = in.byte() % 3;
    if (mode == 0) {
        return hinges;
    }
    hinges.mode = mode == 1 ? kelvo::HingeMode::redistribution : kelvo::HingeMode::capacity;
    for (std::size_t i = 0; i < supports; ++i) {
        hinges.coefficients.push_back(mode == 1 ? number(in, 0.0, 1.0) : number(in, -200.0, 0.0));
    }
    return hinges;
}

void checkExtremes(const kelvo::BoundExtremes& e, double length) {
    require(std::isfinite(e.minimum.value) && std::isfinite(e.maximum.value),
            "an extreme is not finite", e.minimum.value);
    require(e.minimum.value <= e.maximum.value, "a minimum above its maximum", e.minimum.value);
    for (const kelvo::Extreme* x : {&e.minimum, &e.maximum}) {
        require(x->x >= 0.0 && x->x <= length, "an extreme off its span", x->x);
    }
}

// The section value v of a bound lies within its extremes, up to rounding of their magnitude.
void checkWithin(double v, const kelvo::BoundExtremes& e) {
    const double slack = 1e-9 * (std::fabs(e.minimum.value) + std::fabs(e.maximum.value)) + 1e-300;
    require(v <= e.maximum.value + slack, "a section above the maximum", v - e.maximum.value);
    require(v >= e.minimum.value - slack, "a section below the minimum", e.minimum.value - v);
}

void checkResults(const kelvo::Beam& beam, const kelvo::Results& results) {
    for (const kelvo::SpanExtremes& e : results.extremes) {
        for (const kelvo::ValueExtremes* v : {&e.moment, &e.shear, &e.deflection}) {
            for (const kelvo::BoundExtremes* b : {&v->permanent, &v->lower, &v->upper}) {
                checkExtremes(*b, e.length);
            }
            for (const kelvo::FactoredExtremes& f : v->factored) {
                checkExtremes(f.lower, e.length);
                checkExtremes(f.upper, e.length);
            }
        }
    }
    for (const kelvo::SpanEnvelope& span : results.envelopes.spans) {
        const kelvo::SpanExtremes& e = results.extremes[static_cast<std::size_t>(span.span - 1)];
        for (const kelvo::SectionEnvelope& s : span.sections) {
            const bool nearForce =
                std::any_of(beam.loads.begin(), beam.loads.end(), [&](const kelvo::Load& load) {
                    return load.span == span.span &&
                           (load.kind == kelvo::LoadKind::point ||
                            load.kind == kelvo::LoadKind::couple) &&
                           std::fabs(load.position - s.x) < 2e-4;
                });
            checkWithin(s.deflection.permanent, e.deflection.permanent);
            checkWithin(s.deflection.lower, e.deflection.lower);
            checkWithin(s.deflection.upper, e.deflection.upper);
            if (nearForce) {
                continue;
            }
            for (const kelvo::Bound* m : {&s.momentLeft, &s.momentRight}) {
                checkWithin(m->upper, e.moment.upper);
                checkWithin(m->lower, e.moment.lower);
            }
            for (const kelvo::Bound* v : {&s.shearLeft, &s.shearRight}) {
                checkWithin(v->upper, e.shear.upper);
                checkWithin(v->lower, e.shear.lower);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const kelvo::Beam beam = readBeam(in);
    const kelvo::Hinges hinges = readHinges(in, beam.spans.size() + 1);
    const std::vector<kelvo::LimitState> limitStates{
        {"fuzzed", {number(in, 0.5, 2.0), number(in, 0.5, 2.0), number(in, 0.5, 2.0)}}};
    const int sections = std::clamp(in.count(1, 12), 1, 12);
    try {
        const kelvo::Model model(beam);
        checkResults(beam, model.results(sections, hinges, limitStates));
    } catch (const kelvo::InputError&) {
        // A refusal is a sound answer to any input; a crash, a sanitizer report or a failed
        // check is not.
    }
    return 0;
}
