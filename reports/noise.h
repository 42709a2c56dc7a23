// Noise is not a result: the rule by which the readable outputs print values at the level of
// rounding as 0. The moment at a pinned end (a restraint of flexibility 1e12), the deflection
// over a rigid support or the moment left by a vehicle that has crossed a simple span come out
// of the arithmetic as 1e-13 of the values beside them; shown as they are, they read as
// results. A value is noise when it is no larger than kNoiseFraction of the scale it is read
// against: the largest magnitude of the same quantity in the table (or the span) it is shown
// with. JSON and CSV give every number as computed.
#pragma once

#include <algorithm>
#include <cmath>

namespace kelvo::reports {

inline constexpr double kNoiseFraction = 1e-9;

// The largest magnitude among the values added to it; values that are not finite are left out,
// so that no such value can zero a whole table.
class NoiseScale {
public:
    void add(double value) {
        if (std::isfinite(value)) {
            largest_ = std::max(largest_, std::fabs(value));
        }
    }
    [[nodiscard]] double value() const {
        return largest_;
    }

private:
    double largest_ = 0.0;
};

// True for 0 itself and for any value within the rounding of `scale`.
[[nodiscard]] inline bool isNoise(double value, double scale) {
    return std::fabs(value) <= kNoiseFraction * scale;
}

// The value as it is shown: 0 (never -0) when it is noise against `scale`.
[[nodiscard]] inline double shownValue(double value, double scale) {
    return isNoise(value, scale) ? 0.0 : value + 0.0;
}

}  // namespace kelvo::reports
