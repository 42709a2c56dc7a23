/*
 * Finds where a cubic levels off and where it crosses zero inside the open unit interval. The
 * stationary points come from the quadratic derivative; they then split the interval into monotone
 * stretches, which signChanges bisects one by one. It relies on the ascending order of the
 * stationary points for this.
 */
#include "model/traffic/cubic.h"

#include <cmath>

namespace kelvo::traffic {

Points stationaryPoints(const Cubic& c) {
    // c' = c1 + 2 c2 u + 3 c3 u^2, solved without cancellation: q = -(b + sign(b) sqrt(disc)) / 2
    // gives the roots q / a and c / q.
    const double a = 3.0 * c[3];
    const double b = 2.0 * c[2];
    const double k = c[1];
    Points p;
    auto keep = [&p](double u) {
        if (u > 0.0 && u < 1.0) {
            p.u[p.count++] = u;
        }
    };
    if (a == 0.0) {
        if (b != 0.0) {
            keep(-k / b);
        }
        return p;
    }
    const double disc = b * b - 4.0 * a * k;
    if (disc < 0.0) {
        return p;
    }
    // Giving the root b's sign makes the two terms add. For c = {0, 3, -7.5, 6}: a = 18, b = -15,
    // disc = 9, q = 9, roots 1/2 and 1/3, then swapped.
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    if (q == 0.0) {
        keep(0.0);
        return p;
    }
    double r0 = q / a;
    double r1 = k / q;
    if (r1 < r0) {
        std::swap(r0, r1);
    }
    keep(r0);
    if (r1 != r0) {
        keep(r1);
    }
    return p;
}

Points signChanges(const Cubic& c) {
    // Between consecutive stationary points the cubic is monotone, so each such stretch holds at
    // most one change of sign.
    const Points stationary = stationaryPoints(c);
    std::array<double, 5> ends{};
    std::size_t count = 0;
    ends[count++] = 0.0;
    for (std::size_t i = 0; i < stationary.count; ++i) {
        ends[count++] = stationary.u[i];
    }
    ends[count++] = 1.0;
    Points zeros;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        double lo = ends[i];
        double hi = ends[i + 1];
        double gLo = valueOf(c, lo);
        const double gHi = valueOf(c, hi);
        // The stretch ending at this zero skips it because gHi is 0, so it is recorded once.
        if (gLo == 0.0 && lo > 0.0) {
            zeros.u[zeros.count++] = lo;
            continue;
        }
        if (!((gLo < 0.0 && gHi > 0.0) || (gLo > 0.0 && gHi < 0.0))) {
            continue;
        }
        for (int it = 0; it < 200; ++it) {
            const double mid = 0.5 * (lo + hi);
            // No double is left between lo and hi.
            if (mid <= lo || mid >= hi) {
                break;
            }
            const double g = valueOf(c, mid);
            if (g == 0.0) {
                lo = hi = mid;
                break;
            }
            if ((g < 0.0) == (gLo < 0.0)) {
                lo = mid;
                gLo = g;
            } else {
                hi = mid;
            }
        }
        zeros.u[zeros.count++] = 0.5 * (lo + hi);
    }
    return zeros;
}

}  // namespace kelvo::traffic
