// The model's typed results beyond the envelopes: the extremes of every span over its whole
// length, from the span analysis at one abscissa, and the envelopes and extremes together.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "model/extremes.h"
#include "model/model.h"

namespace kelvo {
namespace {

SpanValues sideOf(const SignTables& t, std::size_t column) {
    return {boundOfColumn(t.moment, column), boundOfColumn(t.shear, column),
            boundOfColumn(t.deflection, 0)};
}

bool isFinite(const SpanExtremes& e) {
    // A search that met a value that is not finite leaves NaN in every extreme.
    return !std::isnan(e.moment.permanent.minimum.value);
}

}  // namespace

std::vector<SpanExtremes> Model::extremes(const Hinges& hinges,
                                          const std::vector<LimitState>& limitStates) const {
    static_cast<void>(hingeStateOf(hinges, spanCount()));
    checkLimitStates(limitStates);
    std::vector<SpanExtremes> result;
    for (int s = 1; s <= spanCount(); ++s) {
        const SpanSampler sample = [this, s, &hinges](double x) {
            const SignTables t = spanAt(s, x, hinges);
            return SpanPoint{sideOf(t, 0), sideOf(t, 1)};
        };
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
