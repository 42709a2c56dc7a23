// Moves a beam and its loads between the independent test solver and the caller's arrays.
#pragma once

#include <cmath>
#include <vector>

#include "analysis/host_beam.h"
#include "support/beam_solver.h"

namespace hostbeam {

namespace ts = kelvo::testsupport;

inline HostBeam hostOf(const ts::Beam& beam) {
    return HostBeam(beam.spanLength, beam.stiffness, beam.supportFlex, beam.endFlexLeft,
                    beam.endFlexRight);
}

inline Row rowOf(const ts::Load& load, double category = 1.0, double next = 0.0) {
    return Row{static_cast<double>(static_cast<int>(load.kind)),
               static_cast<double>(load.span),
               load.value,
               load.position,
               load.endValue,
               load.length,
               category,
               next};
}

constexpr ts::Kind kAllKinds[] = {ts::Kind::uniform, ts::Kind::point, ts::Kind::couple,
                                  ts::Kind::linear, ts::Kind::settlement};

// The largest magnitude of a list of values (at least `floor`).
inline double sizeOf(const std::vector<double>& values, double floor = 0.0) {
    double size = floor;
    for (double v : values) {
        size = std::fmax(size, std::fabs(v));
    }
    return size;
}

}  // namespace hostbeam
