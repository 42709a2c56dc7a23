// Cubics on the unit interval, c[0] + c[1] u + c[2] u^2 + c[3] u^3: values, the stationary
// points, the zeros and the integrals that the traverses and lane loads need.
#pragma once

#include <array>
#include <cstddef>

namespace kelvo::traffic {

using Cubic = std::array<double, 4>;

inline double valueOf(const Cubic& c, double u) {
    return ((c[3] * u + c[2]) * u + c[1]) * u + c[0];
}

// The integral of c over [u0, u1].
inline double integralOf(const Cubic& c, double u0, double u1) {
    auto primitive = [&c](double u) {
        return (((c[3] / 4.0 * u + c[2] / 3.0) * u + c[1] / 2.0) * u + c[0]) * u;
    };
    return primitive(u1) - primitive(u0);
}

// Up to three points of (0, 1), ascending, with their count.
struct Points {
    std::array<double, 3> u{};
    std::size_t count = 0;
};

// Where the derivative of c vanishes inside (0, 1).
Points stationaryPoints(const Cubic& c);

// Where c changes sign inside (0, 1), each to the last bit that bisection resolves.
Points signChanges(const Cubic& c);

}  // namespace kelvo::traffic
