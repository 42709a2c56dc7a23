// The model's typed results beyond the envelopes: the extremes of every span over its whole
// length, from the engine's superposition kept for values at any abscissa, and the envelopes
// and extremes together.
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "model/extremes.h"
#include "model/model.h"

namespace kelvo {
namespace {

SpanPoint pointOf(const engine::PointSums& sums) {
    const Bound deflection = boundOf(sums.deflection);
    return {{boundOf(sums.momentLeft), boundOf(sums.shearLeft), deflection},
            {boundOf(sums.momentRight), boundOf(sums.shearRight), deflection}};
}

bool isFinite(const SpanExtremes& e) {
    // A search that met a value that is not finite leaves NaN in every extreme.
    return !std::isnan(e.moment.permanent.minimum.value);
}

}  // namespace

std::vector<SpanExtremes> Model::extremes(const Hinges& hinges,
                                          const std::vector<LimitState>& limitStates) const {
    checkLimitStates(limitStates);
    const engine::PointSuperposition sums = pointSuperposition(*impl_, hinges);
    std::vector<SpanExtremes> result;
    result.reserve(static_cast<std::size_t>(spanCount()));
    for (int s = 1; s <= spanCount(); ++s) {
        const SpanSampler sample = [&sums, s](double x) { return pointOf(sums.valuesAt(s, x)); };
        const double length = beam().spans[static_cast<std::size_t>(s - 1)].length;
        result.push_back(
            findSpanExtremes(s, length, spanBreakpoints(beam(), s), sample, limitStates));
        const SpanExtremes& e = result.back();
        if (isFinite(e)) {
            continue;
        }
        // The values where the search stopped: the envelopes name what makes the unfactored
        // ones infinite, the factored check the factor; a value that overflows between the
        // sections alone is refused with its place.
        const double x = e.moment.permanent.minimum.x;
        const SpanPoint point = sample(x);
        for (const SpanValues* side : {&point.left, &point.right}) {
            for (const auto& [name, bound] :
                 {std::pair{"moment", &side->moment}, std::pair{"shear", &side->shear},
                  std::pair{"deflection", &side->deflection}}) {
                const std::string where = std::string("the ") + name + " of span " +
                                          std::to_string(s) + " at x = " + formatNumber(x);
                if (!kelvo::isFinite(*bound)) {
                    static_cast<void>(envelopes(kMaxSections, hinges));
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
    return result;
}

Results Model::results(int sections,
                       const Hinges& hinges,
                       const std::vector<LimitState>& limitStates) const {
    checkLimitStates(limitStates);
    Results results{envelopes(sections, hinges), {}};
    checkFactoredEnvelopes(results.envelopes, limitStates);
    results.extremes = extremes(hinges, limitStates);
    return results;
}

}  // namespace kelvo
