// Results that are not finite numbers: magnitudes that each pass the rules of a beam (a span of
// E = 5e-324, a load of 1e308, a partial factor of 1e308) but together exceed the range of a
// double. The typed results refuse them, naming the field that makes them so where one does.
#include <cmath>
#include <cstddef>
#include <string>

#include "model/model.h"

namespace kelvo {
namespace {

constexpr const char* kNotFinite = "the results are not finite numbers: ";

// Set while the parts of a beam are analysed to find what makes its results infinite: their
// own envelopes are wanted as they are.
thread_local bool diagnosing = false;

class Diagnosis {
public:
    Diagnosis() {
        diagnosing = true;
    }
    Diagnosis(const Diagnosis&) = delete;
    Diagnosis& operator=(const Diagnosis&) = delete;
    ~Diagnosis() {
        diagnosing = false;
    }
};

std::string at(const std::string& list, std::size_t index) {
    return list + "[" + std::to_string(index) + "]";
}

std::string sectionPlace(const std::string& value, const SpanEnvelope& span, double x) {
    return "the " + value + " of span " + std::to_string(span.span) + " at x = " + formatNumber(x);
}

// The first value of the envelopes that is not finite, described; empty when there is none.
std::string firstNotFinite(const Envelopes& envelopes) {
    for (const SpanEnvelope& span : envelopes.spans) {
        for (const SectionEnvelope& s : span.sections) {
            if (!isFinite(s.momentLeft) || !isFinite(s.momentRight)) {
                return sectionPlace("moment", span, s.x);
            }
            if (!isFinite(s.shearLeft) || !isFinite(s.shearRight)) {
                return sectionPlace("shear", span, s.x);
            }
            if (!isFinite(s.deflection)) {
                return sectionPlace("deflection", span, s.x);
            }
        }
    }
    for (std::size_t i = 0; i < envelopes.supports.size(); ++i) {
        const SupportEnvelope& s = envelopes.supports[i];
        const std::string support = " of support " + std::to_string(i);
        if (!isFinite(s.reaction)) {
            return "the reaction" + support;
        }
        if (!isFinite(s.moment)) {
            return "the moment" + support;
        }
        if (!isFinite(s.settlement)) {
            return "the settlement" + support;
        }
    }
    return {};
}

// The field of a load that carries its magnitude: the larger end of a linear load.
std::string magnitudeField(const Load& load) {
    if (load.kind == LoadKind::linear) {
        return std::fabs(load.endValue) > std::fabs(load.value) ? ".end" : ".start";
    }
    return ".value";
}

}  // namespace

void checkSpanFlexibilities(const Beam& beam) {
    for (std::size_t i = 0; i < beam.spans.size(); ++i) {
        const Span& span = beam.spans[i];
        const std::string item = at("spans", i);
        const std::string properties =
            "E = " + formatNumber(span.E) + " and I = " + formatNumber(span.I);
        const double stiffness = span.E * span.I;
        if (!std::isfinite(stiffness)) {
            // The larger of the two carries the product beyond the range.
            throw InputError(item + (span.E >= span.I ? ".E" : ".I"),
                             kNotFinite + properties +
                                 " make the span's stiffness E·I exceed the range of a double");
        }
        const double cube = span.length * span.length * span.length;
        if (!std::isfinite(cube)) {
            throw InputError(item + ".length",
                             kNotFinite + std::string("a span of length ") +
                                 formatNumber(span.length) +
                                 " has a flexibility L³/(E·I) beyond the range of a double");
        }
        if (!std::isfinite(cube / stiffness)) {
            // A stiffness too small for the length: the smaller of the two makes it so.
            throw InputError(item + (span.E <= span.I ? ".E" : ".I"),
                             kNotFinite + properties +
                                 " make the span's flexibility L³/(E·I) exceed the range of a "
                                 "double");
        }
    }
}

bool isFinite(const Bound& b) {
    return std::isfinite(b.permanent) && std::isfinite(b.lower) && std::isfinite(b.upper) &&
           std::isfinite(b.negativeVariable) && std::isfinite(b.positiveVariable) &&
           std::isfinite(b.negativeTraffic) && std::isfinite(b.positiveTraffic);
}

void checkFiniteEnvelopes(const Beam& beam,
                          const Envelopes& envelopes,
                          const std::function<Envelopes(const Beam&)>& analyse) {
    if (diagnosing) {
        return;
    }
    const std::string where = firstNotFinite(envelopes);
    if (where.empty()) {
        return;
    }
    checkSpanFlexibilities(beam);
    const Diagnosis diagnosis;
    for (std::size_t i = 0; i < beam.loads.size(); ++i) {
        Beam part = beam;
        part.loads = {beam.loads[i]};
        part.loads.front().group.clear();
        part.traffic = {};
        bool alone = false;
        try {
            alone = !firstNotFinite(analyse(part)).empty();
        } catch (const InputError&) {
            // A part of a checked beam passes the checks; nothing to learn from one that fails.
        }
        if (alone) {
            throw InputError(at("loads", i) + magnitudeField(beam.loads[i]),
                             kNotFinite + std::string("this load alone gives ") + where +
                                 " beyond the range of a double");
        }
    }
    if (!beam.traffic.empty()) {
        Beam part = beam;
        part.loads.clear();
        if (!firstNotFinite(analyse(part)).empty()) {
            throw InputError("traffic", kNotFinite + std::string("the traffic alone gives ") +
                                            where + " beyond the range of a double");
        }
    }
    throw InputError(beam.loads.empty() ? "spans" : "loads",
                     kNotFinite + std::string("the loads together give ") + where +
                         " beyond the range of a double");
}

void checkFactoredBound(const Bound& bound,
                        std::span<const LimitState> limitStates,
                        const std::string& where) {
    for (std::size_t k = 0; k < limitStates.size(); ++k) {
        const LimitState& state = limitStates[k];
        const PartialFactors& f = state.factors;
        const FactoredBound factoredBound = factored(bound, f);
        const std::string set = state.name.empty() ? at("factors", k) : "factors." + state.name;
        auto refuse = [&](const std::string& field, const char* side) {
            throw InputError(set + field, kNotFinite + std::string("the factored ") + side +
                                              " bound of " + where +
                                              " exceeds the range of a double");
        };
        // The same terms as factored(): the permanent value with the factor of its direction,
        // the variable part with the variable factor.
        const double p = bound.permanent;
        if (!std::isfinite(factoredBound.lower)) {
            const bool unfavourable = p < 0.0;
            if (!std::isfinite((unfavourable ? f.permanentUnfavourable : f.permanentFavourable) *
                               p)) {
                refuse(unfavourable ? ".permanentUnfavourable" : ".permanentFavourable", "lower");
            }
            refuse(std::isfinite(f.variable * bound.negativeVariable) ? "" : ".variable", "lower");
        }
        if (!std::isfinite(factoredBound.upper)) {
            const bool unfavourable = p > 0.0;
            if (!std::isfinite((unfavourable ? f.permanentUnfavourable : f.permanentFavourable) *
                               p)) {
                refuse(unfavourable ? ".permanentUnfavourable" : ".permanentFavourable", "upper");
            }
            refuse(std::isfinite(f.variable * bound.positiveVariable) ? "" : ".variable", "upper");
        }
    }
}

void checkFactoredEnvelopes(const Envelopes& envelopes, std::span<const LimitState> limitStates) {
    // The description of a value is formed only for one that fails.
    auto check = [limitStates](const Bound& bound, const auto& where) {
        for (const LimitState& state : limitStates) {
            const FactoredBound f = factored(bound, state.factors);
            if (!std::isfinite(f.lower) || !std::isfinite(f.upper)) {
                checkFactoredBound(bound, limitStates, where());
            }
        }
    };
    for (const SpanEnvelope& span : envelopes.spans) {
        for (const SectionEnvelope& s : span.sections) {
            const auto place = [&](const char* value) {
                return [&span, &s, value] { return sectionPlace(value, span, s.x); };
            };
            check(s.momentLeft, place("moment"));
            check(s.momentRight, place("moment"));
            check(s.shearLeft, place("shear"));
            check(s.shearRight, place("shear"));
            check(s.deflection, place("deflection"));
        }
    }
    for (std::size_t i = 0; i < envelopes.supports.size(); ++i) {
        const auto place = [i](const char* value) {
            return [i, value] { return std::string(value) + " of support " + std::to_string(i); };
        };
        check(envelopes.supports[i].reaction, place("the reaction"));
        check(envelopes.supports[i].moment, place("the moment"));
        check(envelopes.supports[i].settlement, place("the settlement"));
    }
}

}  // namespace kelvo
