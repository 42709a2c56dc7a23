// Input of the two analysis targets: the plastic-hinge state, the beam built by
// CONSTRUIT_MATRICE (or any matrix at all), and the loads table, each read from the fuzzer's
// bytes; and the support analysis of the permanent loads, which both targets check.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <vector>

#include "beam_fuzz.h"
#include "fuzz_support.h"
#if defined(KELVO_FUZZ_WITH_SOLVER)
#include "support/beam_solver.h"
#endif

namespace kelvo::fuzz {

constexpr int kMaxSpans = 10;
constexpr int kMaxLoads = 50;

struct Hinge {
    int mode = 0;
    bool sent = false;  // ROTULES_PLASTIQUES completed
};

// ROTULES_PLASTIQUES with a mode (0, -1, -2 or any other) and 11 coefficients, or no array.
inline Hinge setHinge(FuzzInput& in, Mode mode) {
    Hinge hinge;
    const std::uint8_t b = in.byte();
    static constexpr int kModes[8] = {0, -1, -2, 0, -1, -2, 1, std::numeric_limits<int>::min()};
    hinge.mode = mode == Mode::sensible ? kModes[b % 3] : kModes[b % 8];
    Doubles coefficients(11);
    for (std::size_t i = 0; i < 11; ++i) {
        if (mode != Mode::sensible) {
            coefficients[i] = in.value();
        } else if (hinge.mode == -1) {
            coefficients[i] = in.between(0.7, 1.3);  // redistribution factors
        } else {
            coefficients[i] = in.between(-300.0, 0.0);  // hogging capacities
        }
    }
    const bool missing = mode != Mode::sensible && in.byte() >= 250;
    primeStatus();
    ROTULES_PLASTIQUES(hinge.mode, missing ? nullptr : coefficients.data());
    const int status = finishCall(true);
    require(status == (missing ? 18 : 0), "ROTULES_PLASTIQUES refuses only a missing array",
            static_cast<double>(status));
    if (missing) {
        // The earlier state stays; make it known for the checks.
        Doubles zero(11);
        primeStatus();
        ROTULES_PLASTIQUES(0, zero.data());
        require(finishCall() == 0, "ROTULES_PLASTIQUES completes");
        hinge.mode = 0;
    }
    hinge.sent = true;
    return hinge;
}

inline int readSpanCount(FuzzInput& in) {
    return in.count(1, kMaxSpans);
}

inline int readLoadCount(FuzzInput& in) {
    const std::uint8_t b = in.byte();
    if (b < 200) {
        return b % 9;  // small tables are the quick ones
    }
    if (b < 240) {
        return b % (kMaxLoads + 1);
    }
    static constexpr int kOutside[16] = {-1,
                                         51,
                                         52,
                                         1000,
                                         std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max(),
                                         -2,
                                         50,
                                         50,
                                         49,
                                         0,
                                         1,
                                         -50,
                                         100,
                                         60,
                                         55};
    return kOutside[b - 240];
}

inline bool spanCountOk(int n) {
    return n >= 1 && n <= kMaxSpans;
}

inline bool loadCountOk(int m) {
    return m >= 0 && m <= kMaxLoads;
}

// Loads table of rows 0..m for a count in range, and no elements otherwise (nothing may be
// read); a table of no loads has no elements either.
inline std::size_t tableSize(int m) {
    return loadCountOk(m) && m > 0 ? (static_cast<std::size_t>(m) + 1) * kRow : 0;
}

// The beam of an analysis: CONSTRUIT_MATRICE on the fuzzed data; in the free mode, sometimes
// any matrix at all in place of the inverse. Returns the build status (0 or 15 in range).
inline int buildBeam(FuzzInput& in, Mode mode, Beam& beam) {
    readBeam(in, mode, beam);
    if (!beam.valid) {
        return 4;
    }
    const int built = construct(beam);
    require(built == 0 || built == 15, "CONSTRUIT_MATRICE completes or finds it singular");
    if (mode == Mode::sensible) {
        require(built == 0, "a sensible beam has a regular three-moment matrix");
    } else if (in.byte() >= 224) {
        for (std::size_t e = 0; e < beam.matrix.size(); ++e) {
            beam.matrix[e] = in.value();
        }
    }
    return built;
}

// A refused analysis leaves the table as it was. A completed one changes only the loadSpan
// fields of rows 1..m: each holds its former value truncated toward zero, except that an
// expanded load (span 0, kind exactly 1) holds 0 again, or 1 on a one-span beam.
inline void requireTableKept(const Doubles& table,
                             const std::vector<double>& before,
                             bool refused,
                             int spanCount) {
    for (std::size_t e = 0; e < table.size(); ++e) {
        const bool spanField = e >= kRow && e % kRow == fSpan;
        if (refused || !spanField) {
            require(sameBits(table[e], before[e]), "an analysis writes only the loadSpan fields");
            continue;
        }
        const double former = before[e];
        const bool expanded = former == 0.0 && before[e - fSpan + fKind] == 1.0;
        double expected = static_cast<double>(static_cast<int>(former));
        if (expanded) {
            expected = spanCount == 1 ? 1.0 : 0.0;
        }
        require(sameBits(table[e], expected), "loadSpan holds the span of the load's last run",
                table[e]);
    }
}

// Outputs of the support analysis.
struct SupportOutputs {
    Doubles leftRotation;
    Doubles rightRotation;
    Doubles leftShear;
    Doubles rightShear;
    Doubles reaction;
    Doubles settlement;
    Doubles momentRhs;
    Doubles moment;

    explicit SupportOutputs(std::size_t size)
        : leftRotation(size),
          rightRotation(size),
          leftShear(size),
          rightShear(size),
          reaction(size),
          settlement(size),
          momentRhs(size),
          moment(size) {}

    Doubles* all(std::size_t k) {
        Doubles* arrays[] = {&leftRotation, &rightRotation, &leftShear, &rightShear,
                             &reaction,     &settlement,    &momentRhs, &moment};
        return arrays[k];
    }
};

// CALCULS_APPUIS with one argument possibly missing (nulled: 0 none, else the argument's
// position among the arrays 1..17 as declared, modulus and inertia included).
inline int supportAnalysis(
    Beam& beam, int m, int combination, Doubles& table, SupportOutputs& out, int nulled = 0) {
    auto pick = [&](double* p, int position) { return position == nulled ? nullptr : p; };
    primeStatus();
    CALCULS_APPUIS(beam.n, m, combination, pick(beam.matrix.data(), 1), pick(table.data(), 2),
                   pick(out.leftRotation.data(), 3), pick(out.rightRotation.data(), 4),
                   pick(out.leftShear.data(), 5), pick(out.rightShear.data(), 6),
                   pick(out.reaction.data(), 7), pick(out.settlement.data(), 8),
                   pick(out.momentRhs.data(), 9), pick(out.moment.data(), 10),
                   pick(beam.flexLeft.data(), 11), pick(beam.flexCross.data(), 12),
                   pick(beam.flexRight.data(), 13), pick(beam.spanStiffness.data(), 14),
                   pick(beam.spanLength.data(), 15), pick(beam.modulus.data(), 16),
                   pick(beam.inertia.data(), 17), pick(beam.supportFlex.data(), 18),
                   beam.endFlexLeft, beam.endFlexRight);
    return finishCall();
}

// Tolerance scales of a sensible beam under a table.
struct Scales {
    double force;     // forces: loads, reactions, moments over the shortest span
    double length;    // the whole beam
    double rotation;  // rotations of the permanent loads
};

inline Scales scalesOf(const Beam& beam, const PermanentLoads& loads, const SupportOutputs& out) {
    const int n = beam.n;
    double shortest = std::numeric_limits<double>::infinity();
    double softest = std::numeric_limits<double>::infinity();
    double stiffest = 0.0;
    double largestMoment = 0.0;
    double force = loads.scale;
    const double settlements = loads.settlementScale;
    double softestSupport = 0.0;
    for (int j = 0; j <= n; ++j) {
        const auto i = static_cast<std::size_t>(j);
        if (j >= 1) {
            shortest = std::min(shortest, beam.spanLength[i]);
            softest = std::min(softest, beam.spanStiffness[i]);
            stiffest = std::max(stiffest, beam.spanStiffness[i]);
        }
        largestMoment = std::max(largestMoment, std::fabs(out.moment[i]));
        force += std::fabs(out.reaction[i]);
        softestSupport = std::max(softestSupport, beam.supportFlex[i]);
    }
    // The forces a settlement can raise: the stiffest span bent over the shortest one.
    force += (n + 1) * largestMoment / shortest +
             settlements * stiffest / (shortest * shortest * shortest);
    const double length = beam.x(n);
    // Bending, imposed settlements, and the turn of the chords over elastic supports.
    const double rotation = force * length * length / softest + settlements / shortest +
                            softestSupport * force / shortest;
    return {force, length, rotation};
}

// The permanent support moments and reactions against the independent stiffness-method solver
// of the tests (when the build has it), for beams well enough conditioned to compare in double.
inline void compareWithSolver([[maybe_unused]] const Beam& beam,
                              [[maybe_unused]] const PermanentLoads& loads,
                              [[maybe_unused]] const SupportOutputs& out) {
#if defined(KELVO_FUZZ_WITH_SOLVER)
    const double condition = scaledCondition(beam);
    if (!(condition < 1e8)) {
        return;
    }
    const int n = beam.n;
    // The solver puts a node at every load point; two points that nearly coincide make an
    // element so short that its stiffness swamps the system. Compare only where every two
    // points of a span (supports included) coincide or lie at least L/1000 apart.
    for (int s = 1; s <= n; ++s) {
        const double L = beam.spanLength[static_cast<std::size_t>(s)];
        std::vector<double> points{0.0, L};
        for (const SpanLoad& load : loads.onSpan[static_cast<std::size_t>(s)]) {
            if (load.kind == 2 || load.kind == 3 || (load.kind == 4 && load.length > 0.0)) {
                points.push_back(load.position);
            }
            if (load.kind == 4 && load.length > 0.0) {
                points.push_back(load.position + load.length);
            }
        }
        std::sort(points.begin(), points.end());
        for (std::size_t p = 1; p < points.size(); ++p) {
            const double gap = points[p] - points[p - 1];
            if (gap > 0.0 && gap < 1e-3 * L) {
                return;
            }
        }
    }
    testsupport::Beam reference;
    for (int i = 1; i <= n; ++i) {
        reference.spanLength.push_back(beam.spanLength[static_cast<std::size_t>(i)]);
        reference.stiffness.push_back(beam.spanStiffness[static_cast<std::size_t>(i)]);
    }
    for (int j = 0; j <= n; ++j) {
        reference.supportFlex.push_back(beam.supportFlex[static_cast<std::size_t>(j)]);
    }
    reference.endFlexLeft = beam.endFlexLeft;
    reference.endFlexRight = beam.endFlexRight;
    std::vector<testsupport::Load> referenceLoads;
    for (int s = 1; s <= n; ++s) {
        for (const SpanLoad& load : loads.onSpan[static_cast<std::size_t>(s)]) {
            if (load.kind == 4 && load.length == 0.0) {
                continue;  // carries nothing (and the solver meshes it as a point)
            }
            referenceLoads.push_back({static_cast<testsupport::Kind>(load.kind), s, load.value,
                                      load.position, load.endValue, load.length});
        }
    }
    for (int j = 0; j <= n; ++j) {
        const double d = loads.settlement[static_cast<std::size_t>(j)];
        if (d != 0.0) {
            referenceLoads.push_back({testsupport::Kind::settlement, j, d, 0.0, 0.0, 0.0});
        }
    }
    testsupport::Solution solution;
    try {
        solution = testsupport::solve(reference, referenceLoads);
    } catch (const std::exception&) {
        return;  // the solver's own conditioning limit: a nearly free beam on soft springs
    }
    const Scales scales = scalesOf(beam, loads, out);
    double referenceForce = 0.0;
    for (std::size_t j = 0; j <= static_cast<std::size_t>(n); ++j) {
        referenceForce += solution.supportReaction[j];
    }
    if (!near(referenceForce, loads.force, 1e-9 * scales.force)) {
        return;  // the solver's own reactions do not carry the loads: nothing to compare with
    }
    // The solver meshes every load point, so a load close to a support makes a short element
    // and a stiff, ill-conditioned system of its own: its results carry a few more rounding
    // errors than the library's (a real fault would differ at the first digits).
    const double forceTolerance = (1e-12 * condition + 1e-7) * scales.force + 1e-300;
    for (std::size_t j = 0; j <= static_cast<std::size_t>(n); ++j) {
        require(near(out.moment[j], solution.supportMoment[j], forceTolerance * scales.length),
                "the permanent support moment agrees with the stiffness solver",
                out.moment[j] - solution.supportMoment[j]);
        require(near(out.reaction[j], solution.supportReaction[j], forceTolerance),
                "the permanent reaction agrees with the stiffness solver",
                out.reaction[j] - solution.supportReaction[j]);
    }
#endif
}

// The permanent support results (combination 1) of a sensible table: the reactions carry the
// permanent loads, with the end moments in moment equilibrium; without plastic hinges the
// slopes are continuous over the inner supports and the elastic supports settle by their
// flexibility times their reactions.
inline void checkPermanentSupports(const Beam& beam,
                                   const PermanentLoads& loads,
                                   const SupportOutputs& out,
                                   int hingeMode) {
    const int n = beam.n;
    const auto last = static_cast<std::size_t>(n);
    const Scales scales = scalesOf(beam, loads, out);
    double sumReaction = 0.0;
    double momentSum = loads.moment - out.moment[0] + out.moment[last];
    for (std::size_t j = 0; j <= last; ++j) {
        sumReaction += out.reaction[j];
        momentSum += out.reaction[j] * beam.x(static_cast<int>(j));
        require(out.leftShear[j] == 0.0 && out.rightShear[j] == 0.0,
                "the combined shears are zero");
    }
    require(near(sumReaction, loads.force, 1e-10 * scales.force),
            "the permanent reactions carry the permanent loads", sumReaction - loads.force);
    require(near(momentSum, 0.0, 1e-10 * scales.force * scales.length),
            "permanent reactions, loads and end moments are in moment equilibrium", momentSum);
    if (hingeMode == -1 || hingeMode == -2) {
        return;  // a plastic hinge turns the two sides of its support apart
    }
    compareWithSolver(beam, loads, out);
    const double condition = scaledCondition(beam);
    if (!(condition < 1e10)) {
        return;
    }
    const double ends = std::fabs(beam.endFlexLeft * out.moment[0]) +
                        std::fabs(beam.endFlexRight * out.moment[last]);
    const double tolerance = 1e-13 * condition * (scales.rotation + ends) + 1e-300;
    for (std::size_t j = 1; j < last; ++j) {
        require(near(out.rightRotation[j], out.leftRotation[j + 1], tolerance),
                "the permanent slope is continuous over an inner support",
                out.rightRotation[j] - out.leftRotation[j + 1]);
    }
    require(near(out.leftRotation[1], beam.endFlexLeft * out.moment[0], tolerance),
            "the left end turns as its restraint allows",
            out.leftRotation[1] - beam.endFlexLeft * out.moment[0]);
    require(near(out.rightRotation[last], -beam.endFlexRight * out.moment[last], tolerance),
            "the right end turns as its restraint allows",
            out.rightRotation[last] + beam.endFlexRight * out.moment[last]);
    for (std::size_t j = 0; j <= last; ++j) {
        const double expected = loads.settlement[j] + beam.supportFlex[j] * out.reaction[j];
        require(near(out.settlement[j], expected,
                     1e-12 * (std::fabs(expected) + beam.supportFlex[j] * scales.force) + 1e-300),
                "an elastic support settles by its flexibility times its reaction",
                out.settlement[j] - expected);
    }
}

}  // namespace kelvo::fuzz
