// The beam's geometry for moving loads, the rules of traffic and of the locations of values, and
// the arrangements of a vehicle's spacing ranges.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "model/traffic/traffic.h"

namespace kelvo::traffic {
namespace {

// Turns span lengths into running support abscissae and converts between those and span-local
// positions, then uses that geometry to reject bad input by throwing InputError at the first
// broken rule. The vehicle checks run from the traffic as a whole down to a single spacing, each
// level extending the field name that the error carries. Only after a vehicle has passed them are
// its arrangements counted, and the count is limited before any list is built. Counting and
// listing apply the same step and the same tolerance, so they must change together.
std::size_t idx(int i) {
    return static_cast<std::size_t>(i);
}

std::string indexed(const std::string& item, std::size_t i) {
    return item + "[" + std::to_string(i) + "]";
}

// NaN and infinity fail the first test, so what passes can be summed and compared without further
// checks.
bool finiteNonNegative(double v) {
    return std::isfinite(v) && v >= 0.0;
}

// An absent step passes, since callers then fall back to a default. Zero must be refused: the
// count divides by the step, and the listing loop advances by it.
void checkStep(const std::optional<double>& step, const std::string& item) {
    if (step && !(std::isfinite(*step) && *step > 0.0)) {
        throw InputError(item, "a step is finite and positive");
    }
}

void checkSpacing(const AxleSpacing& spacing, const std::string& item) {
    // Equal ends without a step count as one fixed spacing, so the error names the spacing itself
    // and not its min or max. Equal ends with a step go on below, where the step is checked too. A
    // NaN never equals itself, so it also falls through and is reported at its own end.
    if (spacing.min == spacing.max && !spacing.step) {
        if (!finiteNonNegative(spacing.min)) {
            throw InputError(item, "a spacing is finite and not negative");
        }
        return;
    }
    if (!finiteNonNegative(spacing.min)) {
        throw InputError(item + ".min", "a spacing is finite and not negative");
    }
    if (!finiteNonNegative(spacing.max)) {
        throw InputError(item + ".max", "a spacing is finite and not negative");
    }
    if (spacing.min > spacing.max) {
        throw InputError(item, "a spacing range is not empty: min is at most max");
    }
    checkStep(spacing.step, item + ".step");
}

void checkVehicle(const Vehicle& vehicle, const std::string& item) {
    if (vehicle.axles.empty()) {
        throw InputError(item + ".axles", "a vehicle has at least one axle");
    }
    for (std::size_t k = 0; k < vehicle.axles.size(); ++k) {
        if (!finiteNonNegative(vehicle.axles[k])) {
            throw InputError(indexed(item + ".axles", k),
                             "an axle load is finite and not negative");
        }
    }
    // Adding one to the spacings avoids subtracting from an unsigned size. A single axle needs an
    // empty list of spacings.
    if (vehicle.spacings.size() + 1 != vehicle.axles.size()) {
        throw InputError(item + ".spacings",
                         "a vehicle has one spacing between each two consecutive axles (" +
                             std::to_string(vehicle.axles.size() - 1) + ")");
    }
    for (std::size_t k = 0; k < vehicle.spacings.size(); ++k) {
        checkSpacing(vehicle.spacings[k], indexed(item + ".spacings", k));
    }
}

}  // namespace

UnitForceResponse::~UnitForceResponse() = default;

Geometry::Geometry(std::vector<double> spanLengths) : lengths(std::move(spanLengths)) {
    // The sums are written from index 1, so support 0 stays at 0: lengths 10 and 20 give 0, 10,
    // 30. The body reads the member because the parameter has been moved from.
    supports.assign(lengths.size() + 1, 0.0);
    std::partial_sum(lengths.begin(), lengths.end(), supports.begin() + 1);
}

double Geometry::shortest() const noexcept {
    return lengths.empty() ? 0.0 : *std::min_element(lengths.begin(), lengths.end());
}

double Geometry::abscissa(int span, double x) const {
    const double right = supports[idx(span)];
    // The stored support is returned at the span's end, so the result compares equal to the break
    // there; below the end, the min keeps a rounded sum from passing that support.
    if (x >= lengths[idx(span - 1)]) {
        return right;
    }
    return std::min(supports[idx(span - 1)] + x, right);
}

// Needs at least one span and p within the beam. With supports 0, 10, 30, p = 5 gives span 1 at 5,
// p = 10 gives span 2 at 0, and p = 30 gives span 2 at 20.
std::pair<int, double> Geometry::locate(double p) const {
    const int n = spans();
    // The last support at or before p, among supports 0..n-1.
    const auto after = std::upper_bound(supports.begin() + 1, supports.end() - 1, p);
    // The search leaves out support 0 and the last one, so s stays within 1..n.
    const int s = static_cast<int>(after - supports.begin());
    const double L = lengths[idx(s - 1)];
    if (s == n && p >= supports[idx(n)]) {
        return {n, L};
    }
    // The difference of two rounded sums can stray slightly outside the span, so it is clamped to
    // 0..L.
    return {s, std::clamp(p - supports[idx(s - 1)], 0.0, L)};
}

void checkLocation(const Geometry& geometry, const ValueAt& location, const std::string& item) {
    const int n = geometry.spans();
    // Tested first, because the quantity decides whether index means a support or a span.
    if (quantityName(location.quantity) == nullptr) {
        throw InputError(item + ".quantity", "the quantity does not exist");
    }
    if (isSupportQuantity(location.quantity)) {
        if (location.index < 0 || location.index > n) {
            throw InputError(item + ".support",
                             "the support does not exist: supports are 0.." + std::to_string(n));
        }
        // A support value has no section, so x is not looked at.
        return;
    }
    if (location.index < 1 || location.index > n) {
        throw InputError(item + ".span",
                         "the span does not exist: spans are 1.." + std::to_string(n));
    }
    const double L = geometry.lengths[idx(location.index - 1)];
    if (!(std::isfinite(location.x) && location.x >= 0.0 && location.x <= L)) {
        throw InputError(item + ".x", "the section does not exist: 0 <= x <= the span's length");
    }
}

void checkTraffic(const Geometry& geometry, const Traffic& traffic) {
    checkStep(traffic.step, "traffic.step");
    if (traffic.stretch) {
        const Stretch& s = *traffic.stretch;
        // The start is settled first, so the test of the end compares with a finite number, and
        // the strict inequalities leave a stretch of positive length.
        if (!(std::isfinite(s.from) && s.from >= 0.0 && s.from < geometry.total())) {
            throw InputError("traffic.stretch.from",
                             "the stretch starts on the beam (0 <= from < its length)");
        }
        if (!(std::isfinite(s.to) && s.to > s.from && s.to <= geometry.total())) {
            throw InputError("traffic.stretch.to",
                             "the stretch ends on the beam, after it starts (from < to <= its "
                             "length)");
        }
    }
    for (std::size_t i = 0; i < traffic.models.size(); ++i) {
        const LoadModel& model = traffic.models[i];
        const std::string item = indexed("traffic.models", i);
        if (!finiteNonNegative(model.lane)) {
            throw InputError(item + ".lane", "a lane load is finite and not negative");
        }
        if (!model.vehicle && model.lane == 0.0) {
            throw InputError(item, "a load model has a vehicle or a lane load");
        }
        if (model.vehicle) {
            checkVehicle(*model.vehicle, item + ".vehicle");
            // The fallback step equals the one the envelope functions pass on, so the count judged
            // here is that of the arrangements later driven. It relies on checkVehicle having
            // ensured finite, ordered ranges.
            const double count = arrangementCount(
                *model.vehicle, traffic.step.value_or(geometry.shortest() / 200.0));
            if (count > kMaxArrangements) {
                throw InputError(item + ".vehicle.spacings",
                                 "the spacing ranges give " + countText(count) +
                                     " arrangements, more than 100000 (each is driven across the "
                                     "beam): search them at a coarser step");
            }
        }
    }
}

Stretch stretchOf(const Geometry& geometry, const Traffic& traffic) {
    return traffic.stretch ? *traffic.stretch : Stretch{0.0, geometry.total()};
}

std::string countText(double count) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", count);
    return text;
}

double arrangementCount(const Vehicle& vehicle, double defaultStep) {
    double count = 1.0;
    for (const AxleSpacing& spacing : vehicle.spacings) {
        if (spacing.max > spacing.min) {
            const double step = spacing.step.value_or(defaultStep);
            // A range of 4 to 9 at step 2 gives ceil(2.5) + 1 = 4 values: 4, 6, 8, 9. The small
            // subtraction keeps a quotient such as 3.0000000001, off only by rounding, from adding
            // a value. Fixed spacings leave the count unchanged.
            count *= std::ceil((spacing.max - spacing.min) / step - 1e-9) + 1.0;
        }
    }
    return count;
}

std::vector<std::vector<double>> spacingArrangements(const Vehicle& vehicle, double defaultStep) {
    // The values of each spacing: a range stops one step short of max when the next step would
    // land within a billionth of a step of it, so max is never repeated.
    std::vector<std::vector<double>> values;
    for (const AxleSpacing& spacing : vehicle.spacings) {
        std::vector<double> v{spacing.min};
        if (spacing.max > spacing.min) {
            const double step = spacing.step.value_or(defaultStep);
            for (std::size_t k = 1;; ++k) {
                // Multiplying from min each time avoids the drift of repeated addition. The loop
                // ends only for a positive step.
                const double next = spacing.min + static_cast<double>(k) * step;
                if (next >= spacing.max - 1e-9 * step) {
                    break;
                }
                v.push_back(next);
            }
            v.push_back(spacing.max);
        }
        values.push_back(std::move(v));
    }
    // Starts with one empty arrangement, so a single-axle vehicle still gets one traverse.
    // Spacings {1, 2} and {4, 5} grow it to (1,4), (1,5), (2,4), (2,5). The traverse records an
    // arrangement by its index in this list.
    std::vector<std::vector<double>> arrangements{{}};
    for (const std::vector<double>& v : values) {
        std::vector<std::vector<double>> longer;
        longer.reserve(arrangements.size() * v.size());
        for (const std::vector<double>& a : arrangements) {
            for (double s : v) {
                longer.push_back(a);
                longer.back().push_back(s);
            }
        }
        arrangements = std::move(longer);
    }
    return arrangements;
}

}  // namespace kelvo::traffic
