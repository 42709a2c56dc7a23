// Random beams with a few permanent loads and variable loads of every kind, and the load sets
// that the bounds of an analysis stand for: the permanent loads alone, and the permanent loads
// with any one of the variable loads.
#pragma once

#include <random>
#include <vector>

#include "analysis/solver_bridge.h"

namespace hostbeam {

struct SingleLoadCases {
    ts::Beam beam;
    std::vector<ts::Load> permanent;
    std::vector<ts::Load> variable;
    // The loads table: the permanent loads (category 1), then the variable ones (category 2),
    // none linked.
    std::vector<Row> rows;

    // The permanent loads, then the permanent loads with each variable load in turn.
    std::vector<std::vector<ts::Load>> sets() const {
        std::vector<std::vector<ts::Load>> all{permanent};
        for (const ts::Load& v : variable) {
            all.push_back(permanent);
            all.back().push_back(v);
        }
        return all;
    }
};

// A random beam of `spans` spans with a permanent uniform, point and linear load, and two
// variable loads of each kind, of either sign.
inline SingleLoadCases singleLoadCases(std::mt19937_64& rng, int spans) {
    SingleLoadCases c;
    c.beam = ts::randomBeam(rng, spans);
    for (ts::Kind kind : {ts::Kind::uniform, ts::Kind::point, ts::Kind::linear}) {
        c.permanent.push_back(ts::randomLoad(rng, c.beam, kind));
        c.rows.push_back(rowOf(c.permanent.back(), 1.0));
    }
    for (ts::Kind kind : kAllKinds) {
        for (int twice = 0; twice < 2; ++twice) {
            c.variable.push_back(ts::randomLoad(rng, c.beam, kind));
            c.rows.push_back(rowOf(c.variable.back(), 2.0));
        }
    }
    return c;
}

}  // namespace hostbeam
