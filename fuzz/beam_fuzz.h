// Beams and loads tables for the fuzz targets of the three-moment system and the analyses, and
// the statics of a simply supported span that the targets check the library against.
//
// Three kinds of input, chosen by a mode byte: free (every double from the value reader, so NaN,
// infinities, zeros and huge values everywhere), structured (kinds, spans and links in range,
// the numbers free) and sensible (positive lengths and stiffnesses in the range of real beams,
// loads inside their spans, acyclic links), for which the results must also satisfy the physics.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace kelvo::fuzz {

enum class Mode : std::uint8_t { free = 0, structured = 1, sensible = 2 };

inline Mode readMode(FuzzInput& in) {
    const std::uint8_t b = in.byte();
    if (b < 64) {
        return Mode::free;
    }
    return b < 128 ? Mode::structured : Mode::sensible;
}

inline std::size_t slots(int spanCount, bool valid) {
    return valid ? static_cast<std::size_t>(spanCount) + 1 : 0;
}

// 10^u for u in [low, high]: stiffnesses and flexibilities spread over decades.
inline double decades(FuzzInput& in, double low, double high) {
    return std::pow(10.0, in.between(low, high));
}

// The beam data of CONSTRUIT_MATRICE and its outputs, each an exactly sized caller array.
struct Beam {
    int n;
    bool valid;  // n in 1..10: the arrays have n+1 elements; otherwise none
    Doubles spanLength;
    Doubles modulus;
    Doubles inertia;
    Doubles supportFlex;
    double endFlexLeft = 0.0;
    double endFlexRight = 0.0;
    Doubles flexLeft;
    Doubles flexCross;
    Doubles flexRight;
    Doubles spanStiffness;
    Doubles matrix;

    Beam(int spanCount, bool inRange)
        : n(spanCount),
          valid(inRange),
          spanLength(slots(spanCount, inRange)),
          modulus(slots(spanCount, inRange)),
          inertia(slots(spanCount, inRange)),
          supportFlex(slots(spanCount, inRange)),
          flexLeft(slots(spanCount, inRange)),
          flexCross(slots(spanCount, inRange)),
          flexRight(slots(spanCount, inRange)),
          spanStiffness(slots(spanCount, inRange)),
          matrix(slots(spanCount, inRange) * slots(spanCount, inRange)) {}

    [[nodiscard]] std::size_t size() const {
        return spanLength.size();
    }
    [[nodiscard]] double x(int support) const {  // abscissa of a support from support 0
        double sum = 0.0;
        for (int i = 1; i <= support; ++i) {
            sum += spanLength[static_cast<std::size_t>(i)];
        }
        return sum;
    }
};

// Fills the beam data. Element 0 of the span arrays gets any value: it belongs to no span.
inline void readBeam(FuzzInput& in, Mode mode, Beam& beam) {
    if (!beam.valid) {
        return;
    }
    const std::size_t size = beam.size();
    if (mode != Mode::sensible) {
        for (std::size_t i = 0; i < size; ++i) {
            beam.spanLength[i] = in.value();
            beam.modulus[i] = in.value();
            beam.inertia[i] = in.value();
            beam.supportFlex[i] = in.value();
        }
        beam.endFlexLeft = in.value();
        beam.endFlexRight = in.value();
        return;
    }
    beam.spanLength[0] = in.value();
    beam.modulus[0] = in.value();
    beam.inertia[0] = in.value();
    const double stiffness = decades(in, 2.0, 6.0);
    double shortest = 1e300;
    for (std::size_t i = 1; i < size; ++i) {
        beam.spanLength[i] = in.between(0.5, 30.0);
        shortest = std::min(shortest, beam.spanLength[i]);
        beam.inertia[i] = decades(in, -5.0, -2.0);
        beam.modulus[i] = stiffness * in.between(0.2, 5.0) / beam.inertia[i];
    }
    // Spring flexibilities comparable with the beam's own (rigid half of the time); now and
    // then an end support of 100, which counts as practically unsupported.
    const double beamFlex = shortest * shortest * shortest / stiffness;
    for (std::size_t j = 0; j < size; ++j) {
        const std::uint8_t b = in.byte();
        if (b < 128) {
            beam.supportFlex[j] = 0.0;
        } else if (b < 240 || (j != 0 && j != size - 1)) {
            beam.supportFlex[j] = in.between(0.0, 2.0) * beamFlex;
        } else {
            beam.supportFlex[j] = 100.0;
        }
    }
    auto endFlex = [&] {
        const std::uint8_t b = in.byte();
        if (b < 96) {
            return 0.0;  // fixed
        }
        if (b < 192) {
            return in.between(0.0, 3.0) * shortest / stiffness;  // elastic restraint
        }
        return 1e9;  // free
    };
    beam.endFlexLeft = endFlex();
    beam.endFlexRight = endFlex();
}

inline int construct(Beam& beam) {
    primeStatus();
    CONSTRUIT_MATRICE(beam.n, beam.flexLeft.data(), beam.flexCross.data(), beam.flexRight.data(),
                      beam.spanStiffness.data(), beam.spanLength.data(), beam.modulus.data(),
                      beam.inertia.data(), beam.supportFlex.data(), beam.endFlexLeft,
                      beam.endFlexRight, beam.matrix.data());
    return finishCall();
}

// Condition number (1-norm) of the three-moment matrix after symmetric diagonal scaling, from
// the assembled matrix and the library's inverse; it sets the tolerance of the compatibility
// checks. Returns infinity when it cannot be formed.
inline double scaledCondition(const Beam& beam) {
    const std::size_t m = beam.size();
    std::vector<double> a(m * m, 0.0);
    primeStatus();
    REMPLIR_MATRICE_MA(
        static_cast<int>(m), a.data(), const_cast<double*>(beam.spanLength.data()),
        const_cast<double*>(beam.flexLeft.data()), const_cast<double*>(beam.flexCross.data()),
        const_cast<double*>(beam.flexRight.data()), const_cast<double*>(beam.supportFlex.data()),
        beam.endFlexLeft, beam.endFlexRight);
    if (finishCall() != 0) {
        return INFINITY;
    }
    std::vector<double> d(m);
    for (std::size_t i = 0; i < m; ++i) {
        if (!(a[i * m + i] > 0.0)) {
            return INFINITY;
        }
        d[i] = std::sqrt(a[i * m + i]);
    }
    double normA = 0.0;
    double normInverse = 0.0;
    for (std::size_t j = 0; j < m; ++j) {
        double columnA = 0.0;
        double columnInverse = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            columnA += std::fabs(a[i * m + j]) / (d[i] * d[j]);
            columnInverse += std::fabs(beam.matrix[i * m + j]) * d[i] * d[j];
        }
        normA = std::max(normA, columnA);
        normInverse = std::max(normInverse, columnInverse);
    }
    const double condition = normA * normInverse;
    return std::isfinite(condition) ? condition : INFINITY;
}

// ---- Statics of a simply supported span ---------------------------------------------------

struct SpanLoad {
    int kind;  // 1 uniform, 2 force, 3 clockwise couple, 4 linear
    double value;
    double position;
    double endValue;
    double length;
};

// Total downward force and its moment about the left support.
inline double totalForce(const SpanLoad& load, double L) {
    switch (load.kind) {
        case 1:
            return load.value * L;
        case 2:
            return load.value;
        case 4:
            return (load.value + load.endValue) * load.length / 2;
        default:
            return 0.0;
    }
}

inline double momentAboutLeft(const SpanLoad& load, double L) {
    const double a = load.position;
    const double c = load.length;
    switch (load.kind) {
        case 1:
            return load.value * L * L / 2;
        case 2:
            return load.value * a;
        case 3:
            return load.value;  // a clockwise couple turns the beam like a load to the right
        case 4:
            return load.value * c * (a + c / 2) +
                   (load.endValue - load.value) * c / 2 * (a + 2 * c / 3);
        default:
            return 0.0;
    }
}

// Bending moment (sagging positive) and shear (dM/dx) at x, just left (side -1) or just right
// (side +1) of x, from the reaction of the left support and the loads between 0 and x.
struct MomentShear {
    double moment;
    double shear;
};

inline MomentShear simplySupported(const SpanLoad& load, double L, double x, int side) {
    const double left = totalForce(load, L) - momentAboutLeft(load, L) / L;
    double M = left * x;
    double V = left;
    const double a = load.position;
    const bool past = side < 0 ? x > a : x >= a;  // the point load at a acts on this side
    switch (load.kind) {
        case 1:
            M -= load.value * x * x / 2;
            V -= load.value * x;
            break;
        case 2:
            if (past) {
                M -= load.value * (x - a);
                V -= load.value;
            }
            break;
        case 3:
            if (past) {
                M += load.value;
            }
            break;
        case 4: {
            // Intensity p(t) = p1 + (p2 - p1)(t - a)/c on [a, a + c]; its part on [a, x].
            const double c = load.length;
            const double t = std::clamp(x - a, 0.0, c);
            if (c > 0.0 && t > 0.0) {
                const double slope = (load.endValue - load.value) / c;
                const double force = load.value * t + slope * t * t / 2;
                const double lever = load.value * t * t / 2 + slope * t * t * t / 3;  // about a
                M -= force * (x - a) - lever;
                V -= force;
            }
            break;
        }
        default:
            break;
    }
    return {M, V};
}

// End rotations (counterclockwise positive) of the simply supported span, from the moment
// diagram by the unit-load method: theta_left = -int M (L - x) dx / (EI L), theta_right =
// int M x dx / (EI L), each piece integrated by 3-point Gauss-Legendre, exact for the quartic
// integrands of these loads.
struct EndRotations {
    double left;
    double right;
};

inline EndRotations endRotations(const SpanLoad& load, double L, double EI) {
    std::vector<double> cuts{0.0, L};
    if (load.kind == 2 || load.kind == 3 || load.kind == 4) {
        cuts.push_back(std::clamp(load.position, 0.0, L));
    }
    if (load.kind == 4) {
        cuts.push_back(std::clamp(load.position + load.length, 0.0, L));
    }
    std::sort(cuts.begin(), cuts.end());
    static constexpr double kNodes[3] = {-0.7745966692414834, 0.0, 0.7745966692414834};
    static constexpr double kWeights[3] = {0.5555555555555556, 0.8888888888888888,
                                           0.5555555555555556};
    double leftSum = 0.0;
    double rightSum = 0.0;
    for (std::size_t p = 0; p + 1 < cuts.size(); ++p) {
        const double from = cuts[p];
        const double to = cuts[p + 1];
        const double half = (to - from) / 2;
        if (!(half > 0.0)) {
            continue;
        }
        for (int g = 0; g < 3; ++g) {
            const double x = from + half * (1.0 + kNodes[g]);
            const double M = simplySupported(load, L, x, -1).moment;
            leftSum += kWeights[g] * half * M * (L - x);
            rightSum += kWeights[g] * half * M * x;
        }
    }
    return {-leftSum / (EI * L), rightSum / (EI * L)};
}

// ---- Loads tables ---------------------------------------------------------------------------

constexpr std::size_t kRow = 9;
enum Field : std::size_t {
    fTag = 0,
    fKind = 1,
    fSpan = 2,
    fValue = 3,
    fPosition = 4,
    fEndValue = 5,
    fLength = 6,
    fCategory = 7,
    fNext = 8,
};

// Positions of sensible loads: on a section of the span analysis (i L / N exactly, so that the
// jump shows at that section) or anywhere in the span.
struct SectionHint {
    int intervalCount = 0;
};

inline double sensiblePosition(FuzzInput& in, double L, const SectionHint& hint) {
    const std::uint8_t b = in.byte();
    if (b < 96 && hint.intervalCount > 0) {
        const int i = b % (hint.intervalCount + 1);
        return i == hint.intervalCount ? L : i * L / hint.intervalCount;
    }
    if (b < 112) {
        return b % 2 == 0 ? 0.0 : L;
    }
    return in.between(0.0, 1.0) * L;
}

// Fills rows 1..m of a table of (m+1) rows. Free: every field from the value reader.
// Structured: kinds 1..5 (or other whole numbers), spans and supports in range, links forward
// to rows no other row names, the numbers free. Sensible: as structured, with values and
// positions of real loads and categories exactly 1 or 2.
inline void readLoads(
    FuzzInput& in, Mode mode, const Beam& beam, int m, Doubles& table, const SectionHint& hint) {
    const std::size_t rows = table.size() / kRow;
    for (std::size_t e = 0; e < kRow && e < table.size(); ++e) {
        table[e] = in.value();  // row 0 is never read
    }
    std::vector<bool> named(rows + 1, false);
    for (std::size_t r = 1; r < rows; ++r) {
        double* row = &table[r * kRow];
        if (mode == Mode::free || !beam.valid) {
            for (std::size_t f = 0; f < kRow; ++f) {
                row[f] = in.value();
            }
            continue;
        }
        const int n = beam.n;
        row[fTag] = in.value();
        const std::uint8_t kindByte = in.byte();
        int kind = 1 + kindByte % 5;
        if (mode == Mode::structured && kindByte >= 250) {
            kind = static_cast<int>(kindByte) - 253;  // -3..2: some kinds without effect
        }
        row[fKind] = kind;
        const std::uint8_t spanByte = in.byte();
        if (kind == 5) {
            row[fSpan] = spanByte % (n + 1);
        } else if (kind == 1 && spanByte < 40) {
            row[fSpan] = 0.0;  // the whole beam
        } else {
            row[fSpan] = 1 + spanByte % n;
        }
        const std::uint8_t linkByte = in.byte();
        row[fNext] = 0.0;
        if (linkByte >= 160 && static_cast<int>(r) < m) {
            const std::size_t target = r + 1 + linkByte % (static_cast<std::size_t>(m) - r);
            if (!named[target]) {
                named[target] = true;
                row[fNext] = static_cast<double>(target);
            }
        }
        if (mode == Mode::structured) {
            row[fValue] = in.value();
            row[fPosition] = in.value();
            row[fEndValue] = in.value();
            row[fLength] = in.value();
            row[fCategory] = in.value();
            continue;
        }
        const bool onOneSpan = kind != 5 && row[fSpan] != 0.0;
        const double L = beam.spanLength[onOneSpan ? static_cast<std::size_t>(row[fSpan]) : 1];
        row[fCategory] = in.flag() ? 2.0 : 1.0;
        row[fValue] = in.between(-50.0, 50.0);
        row[fPosition] = 0.0;
        row[fEndValue] = 0.0;
        row[fLength] = 0.0;
        switch (kind) {
            case 2:
            case 3:
                row[fPosition] = sensiblePosition(in, L, hint);
                break;
            case 4: {
                row[fPosition] = sensiblePosition(in, L, hint);
                row[fEndValue] = in.between(-50.0, 50.0);
                const std::uint8_t b = in.byte();
                const double room = L - row[fPosition];
                row[fLength] = b < 32 ? 0.0 : (b < 64 ? room : in.between(0.01, 1.0) * room);
                break;
            }
            case 5:
                row[fValue] = in.between(-0.01, 0.01);
                break;
            default:
                break;
        }
    }
}

// The permanent part of a sensible table, as the analyses superpose it: a load belongs to the
// category of the row that closes its group.
struct PermanentLoads {
    std::vector<std::vector<SpanLoad>> onSpan;  // by span 1..n
    std::vector<double> settlement;             // imposed, by support 0..n
    double force = 0.0;                         // total downward force
    double moment = 0.0;           // counterclockwise moment of the loads about support 0
    double scale = 0.0;            // sum of the magnitudes of the loads' forces
    double settlementScale = 0.0;  // sum of the magnitudes of all settlements
};

inline PermanentLoads permanentLoads(const Beam& beam, const Doubles& table, int m) {
    const int n = beam.n;
    PermanentLoads p;
    p.onSpan.resize(static_cast<std::size_t>(n) + 1);
    p.settlement.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int r = 1; r <= m; ++r) {
        int closing = r;
        while (table[static_cast<std::size_t>(closing) * kRow + fNext] != 0.0) {
            closing = static_cast<int>(table[static_cast<std::size_t>(closing) * kRow + fNext]);
        }
        const double* row = &table[static_cast<std::size_t>(r) * kRow];
        const bool permanent = table[static_cast<std::size_t>(closing) * kRow + fCategory] == 1.0;
        const int kind = static_cast<int>(row[fKind]);
        if (kind == 5) {
            p.settlementScale += std::fabs(row[fValue]);
            if (permanent) {
                p.settlement[static_cast<std::size_t>(row[fSpan])] += row[fValue];
            }
            continue;
        }
        if (kind < 1 || kind > 4) {
            continue;
        }
        const SpanLoad load{kind, row[fValue], row[fPosition], row[fEndValue], row[fLength]};
        const int first = row[fSpan] == 0.0 ? 1 : static_cast<int>(row[fSpan]);
        const int last = row[fSpan] == 0.0 ? n : first;
        for (int s = first; s <= last; ++s) {
            const double L = beam.spanLength[static_cast<std::size_t>(s)];
            const double force = totalForce(load, L);
            const double lever = momentAboutLeft(load, L);
            p.scale += std::fabs(force) + std::fabs(lever) / L +
                       (kind == 4 ? (std::fabs(load.value) + std::fabs(load.endValue)) * load.length
                                  : 0.0);
            if (!permanent) {
                continue;
            }
            p.onSpan[static_cast<std::size_t>(s)].push_back(load);
            p.force += force;
            p.moment -= force * beam.x(s - 1) + lever;
        }
    }
    return p;
}

}  // namespace kelvo::fuzz
