// Compiled without loop or straight-line vectorisation (see CMakeLists.txt), so every operation
// is a scalar mulsd or addsd, as in the analyses.
#include "scalar_reference.h"

namespace kelvo::bench {

double scalarMultiplyAdd(std::int64_t passes, double seed) {
    // Fourteen chains, each one operation per pass: enough independent work to cover the
    // latency of the multiplier and of the adder on every pipe that takes them. The factor is
    // just below one and the increment small, so no value overflows or becomes subnormal.
    const double factor = 0.99999999;
    const double increment = 1e-9;
    double p0 = seed, p1 = seed + 1, p2 = seed + 2, p3 = seed + 3, p4 = seed + 4, p5 = seed + 5,
           p6 = seed + 6;
    double s0 = seed, s1 = seed - 1, s2 = seed - 2, s3 = seed - 3, s4 = seed - 4, s5 = seed - 5,
           s6 = seed - 6;
    for (std::int64_t pass = 0; pass < passes; ++pass) {
        p0 = p0 * factor;
        s0 = s0 + increment;
        p1 = p1 * factor;
        s1 = s1 + increment;
        p2 = p2 * factor;
        s2 = s2 + increment;
        p3 = p3 * factor;
        s3 = s3 + increment;
        p4 = p4 * factor;
        s4 = s4 + increment;
        p5 = p5 * factor;
        s5 = s5 + increment;
        p6 = p6 * factor;
        s6 = s6 + increment;
    }
    return ((p0 + p1) + (p2 + p3)) + ((p4 + p5) + p6) + ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + s6);
}

}  // namespace kelvo::bench
