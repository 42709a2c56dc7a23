#include <cmath>

#include "analysis/analysis.h"

namespace kelvo {
namespace {

constexpr double kThird = 0.3333333333333333;
constexpr double kFreeEndFlex = 99.9;

}  // namespace

void adjustHingeEnds(HingeState& hinge, std::span<const double> supportFlex, int n) {
    double neutral = 0.0;
    if (hinge.mode == -2) {
        neutral = -100000.0;
    } else if (hinge.mode == -1) {
        neutral = 1.0;
    } else {
        return;
    }
    const auto last = static_cast<std::size_t>(n);
    if (supportFlex[0] >= kFreeEndFlex) {
        hinge.coefficients[0] = neutral;
        hinge.coefficients[1] = neutral;
    }
    if (supportFlex[last] >= kFreeEndFlex) {
        hinge.coefficients[last] = neutral;
        hinge.coefficients[last - 1] = neutral;
    }
}

double momentCorrection(const HingeState& hinge, int support, double P, double minimumMoment) {
    const double c = hinge.coefficients[static_cast<std::size_t>(support)];
    if (hinge.mode == -1) {
        return (c - 1.0) * P;
    }
    if (hinge.mode != -2 || !(minimumMoment < c)) {
        return 0.0;
    }
    // The most hogging moment passes the capacity by d > 0. The correction is capped at a third
    // of the permanent moment and keeps its sign (a relief of the hogging moment stays a
    // relief); for the usual hogging permanent moment the cap is -P/3.
    double d = c - minimumMoment;
    if (std::fabs(d) > std::fabs(kThird * P)) {
        d = P > 0.0 ? kThird * P : -kThird * P;
    }
    return d;
}

}  // namespace kelvo
