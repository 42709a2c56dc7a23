// Load cases and their dispatch: CALCUNI, CALCONC, CALCOUP, CALCLIN, CALCDENI, AV, AP and
// CALCROTA on random rows (any kind, span, value, position, length, NaN), random row numbers
// and span counts. Each case must refuse exactly the rows it cannot read, add only into the
// span (or the supports) its row names, and dispatch as the case of its kind. For sensible rows
// the simply supported values must match the statics of the span: end shears that balance the
// load, and end rotations from the moment diagram by the unit-load method.
//
// Input: mode byte, row number, span count, the rows 0..row, the starting values of the
// accumulators, then the arguments of AV and AP.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "beam_fuzz.h"
#include "fuzz_support.h"

namespace {

using kelvo::fuzz::Doubles;
using kelvo::fuzz::finishCall;
using kelvo::fuzz::FuzzInput;
using kelvo::fuzz::Mode;
using kelvo::fuzz::primeStatus;
using kelvo::fuzz::require;
using kelvo::fuzz::sameBits;
namespace field = kelvo::fuzz;

constexpr int kLargestSpan = 40;
constexpr int kLargestRow = 1000;

bool fitsInt(double v) {
    return v > -2147483649.0 && v < 2147483648.0;
}

// The accumulators of one case, with a copy of their starting values.
struct Accumulators {
    Doubles leftRotation;
    Doubles rightRotation;
    Doubles leftShear;
    Doubles rightShear;
    Doubles settlement;
    std::vector<double> start;

    explicit Accumulators(std::size_t size)
        : leftRotation(size),
          rightRotation(size),
          leftShear(size),
          rightShear(size),
          settlement(size) {}

    Doubles* all(std::size_t k) {
        Doubles* arrays[] = {&leftRotation, &rightRotation, &leftShear, &rightShear, &settlement};
        return arrays[k];
    }

    void fill(FuzzInput& in, bool zero) {
        start.clear();
        for (std::size_t k = 0; k < 5; ++k) {
            Doubles& a = *all(k);
            for (std::size_t i = 0; i < a.size(); ++i) {
                a[i] = zero ? 0.0 : in.value();
                start.push_back(a[i]);
            }
        }
    }

    void restore() {
        std::size_t e = 0;
        for (std::size_t k = 0; k < 5; ++k) {
            Doubles& a = *all(k);
            for (std::size_t i = 0; i < a.size(); ++i) {
                a[i] = start[e++];
            }
        }
    }

    // Only the elements `touched` says may change; everything else keeps its bits.
    template <class Touched>
    void requireUntouchedExcept(Touched touched) {
        std::size_t e = 0;
        for (std::size_t k = 0; k < 5; ++k) {
            Doubles& a = *all(k);
            for (std::size_t i = 0; i < a.size(); ++i, ++e) {
                if (!touched(k, i)) {
                    require(sameBits(a[i], start[e]), "a load case writes only its own span");
                }
            }
        }
    }
};

using SpanCase = void (*)(int, double*, double*, double*, double*, double*, double*, double*);

// Statics of a sensible row on span s, from zeroed accumulators.
void checkStatics(
    int kind, const double* row, const Accumulators& acc, std::size_t s, double L, double EI) {
    const kelvo::fuzz::SpanLoad load{kind, row[field::fValue], row[field::fPosition],
                                     row[field::fEndValue], row[field::fLength]};
    const double force = kelvo::fuzz::totalForce(load, L);
    const double rightReaction = kelvo::fuzz::momentAboutLeft(load, L) / L;
    const double scale = std::fabs(load.value) * (kind == 1 || kind == 4 ? L : 1.0) +
                         std::fabs(load.endValue) * L + std::fabs(load.value) / L;
    const double tolerance = 1e-12 * scale;
    if (kind == 4 && load.length == 0.0) {
        require(acc.leftShear[s] == 0.0 && acc.rightShear[s] == 0.0 && acc.leftRotation[s] == 0.0 &&
                    acc.rightRotation[s] == 0.0,
                "a linear load of length 0 adds nothing");
        return;
    }
    require(kelvo::fuzz::near(acc.leftShear[s] - acc.rightShear[s], force, tolerance),
            "the end shears balance the load", acc.leftShear[s] - acc.rightShear[s] - force);
    require(kelvo::fuzz::near(-acc.rightShear[s], rightReaction, tolerance),
            "the right reaction balances the moment of the load",
            -acc.rightShear[s] - rightReaction);
    const kelvo::fuzz::EndRotations expected = kelvo::fuzz::endRotations(load, L, EI);
    const double rotationTolerance = 1e-10 * scale * L * L / EI;
    require(kelvo::fuzz::near(acc.leftRotation[s], expected.left, rotationTolerance),
            "the left end rotation follows the moment diagram",
            acc.leftRotation[s] - expected.left);
    require(kelvo::fuzz::near(acc.rightRotation[s], expected.right, rotationTolerance),
            "the right end rotation follows the moment diagram",
            acc.rightRotation[s] - expected.right);
}

// AV and AP against 3-point Gauss-Legendre quadrature of their quartic integrands.
void checkIntegrals(FuzzInput& in) {
    const bool sensible = in.flag();
    double x[4];
    for (double& v : x) {
        v = sensible ? in.between(-20.0, 20.0) : in.value();
    }
    primeStatus();
    const double av = AV(x[0], x[1], x[2], x[3]);
    require(finishCall() == 0, "AV completes");
    primeStatus();
    const double ap = AP(x[0], x[1], x[2], x[3]);
    require(finishCall() == 0, "AP completes");
    if (!sensible) {
        return;
    }
    static constexpr double kNodes[3] = {-0.7745966692414834, 0.0, 0.7745966692414834};
    static constexpr double kWeights[3] = {0.5555555555555556, 0.8888888888888888,
                                           0.5555555555555556};
    double sumAv = 0.0;
    double sumAp = 0.0;
    double scale = 0.0;
    const double half = x[3] / 2;
    for (int g = 0; g < 3; ++g) {
        const double t = half * (1.0 + kNodes[g]);
        const double fav = (x[0] * x[0] - t * t) * (t * t + x[1] * x[1] - 2 * x[1] * x[2]);
        const double fap = (t - x[0]) * (t - x[2]) * (t * t - 2 * x[2] * t + x[1] * x[1]);
        sumAv += kWeights[g] * half * fav;
        sumAp += kWeights[g] * half * fap;
        scale += std::fabs(half) * 1e5 * (std::fabs(fav) + std::fabs(fap) + 1.0);
    }
    const double tolerance = 1e-15 * scale * 100;
    require(kelvo::fuzz::near(av, sumAv, tolerance), "AV is its integral", av - sumAv);
    require(kelvo::fuzz::near(ap, sumAp, tolerance), "AP is its integral", ap - sumAp);
}

void sensibleRow(FuzzInput& in, double* row, int n, double L) {
    const std::uint8_t kindByte = in.byte();
    const int kind = 1 + kindByte % 5;
    row[field::fKind] = kind;
    row[field::fSpan] = kind == 5 ? in.byte() % (n + 1) : 1 + in.byte() % n;
    row[field::fValue] = kind == 5 ? in.between(-0.01, 0.01) : in.between(-50.0, 50.0);
    row[field::fPosition] = in.between(0.0, 1.0) * L;
    row[field::fEndValue] = in.between(-50.0, 50.0);
    const std::uint8_t b = in.byte();
    const double room = L - row[field::fPosition];
    row[field::fLength] = b < 32 ? 0.0 : (b < 64 ? room : in.between(0.01, 1.0) * room);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const Mode mode = kelvo::fuzz::readMode(in);
    const int loadRow = in.count(0, 3);
    const int n = in.count(1, 12);
    const bool countOk = n >= 1 && n <= 46339;
    if (loadRow > kLargestRow) {
        return 0;  // a valid row number, but a table that large only costs memory
    }
    const bool rowOk = loadRow >= 0;
    const bool sensible = mode == Mode::sensible && n >= 1 && n <= 12 && rowOk && loadRow <= 3;

    // Rows 0..loadRow (none for a negative row number).
    const std::size_t rows = rowOk ? static_cast<std::size_t>(loadRow) + 1 : 0;
    Doubles loads(rows * field::kRow);
    for (std::size_t e = 0; e < loads.size(); ++e) {
        loads[e] = in.value();
    }
    double* row = rows > 0 ? &loads[static_cast<std::size_t>(loadRow) * field::kRow] : nullptr;
    if (sensible) {
        sensibleRow(in, row, n, 1.0);
    }

    // The row's span (or support) as the cases read it.
    const double spanField = row != nullptr ? row[field::fSpan] : 0.0;
    const bool spanFits = row != nullptr && fitsInt(spanField);
    const int s = spanFits ? static_cast<int>(spanField) : -1;
    if (s > kLargestSpan) {
        return 0;  // a valid span number, but arrays that large only cost memory
    }
    const int beamSpans = std::max(s, countOk && n <= kLargestSpan ? n : 0);
    const std::size_t slots = static_cast<std::size_t>(beamSpans) + 1;
    std::vector<double> spanLength(slots);
    std::vector<double> spanStiffness(slots);
    for (std::size_t i = 0; i < slots; ++i) {
        spanLength[i] = sensible ? in.between(0.5, 30.0) : in.value();
        spanStiffness[i] = sensible ? kelvo::fuzz::decades(in, 2.0, 6.0) : in.value();
    }
    if (sensible) {
        // Positions and lengths were drawn as fractions of the span's length.
        const double L = spanLength[static_cast<std::size_t>(std::max(s, 1))];
        row[field::fPosition] *= L;
        row[field::fLength] *= L;
    }
    const bool zeroStart = sensible || in.flag();
    // Span data of exactly `count` elements, as each contract asks.
    auto exact = [](const std::vector<double>& from, std::size_t count) {
        auto copy = std::make_unique<Doubles>(count);
        for (std::size_t i = 0; i < count; ++i) {
            (*copy)[i] = from[i];
        }
        return copy;
    };

    // The four cases on a span: a row number >= 0 and a readable span s >= 0; arrays of s+1.
    int expected = 0;
    if (loadRow < 0) {
        expected = 9;
    } else if (!spanFits) {
        expected = 11;
    } else if (s < 0) {
        expected = 12;
    }
    const std::size_t caseSlots = expected == 0 ? static_cast<std::size_t>(s) + 1 : 0;
    static const SpanCase kCases[4] = {&CALCUNI, &CALCONC, &CALCOUP, &CALCLIN};
    {
        Accumulators acc(caseSlots);
        acc.fill(in, zeroStart);
        const auto lengths = exact(spanLength, caseSlots);
        const auto stiffness = exact(spanStiffness, caseSlots);
        for (int c = 0; c < 4; ++c) {
            acc.restore();
            primeStatus();
            kCases[c](loadRow, loads.data(), acc.leftRotation.data(), acc.rightRotation.data(),
                      acc.leftShear.data(), acc.rightShear.data(), lengths->data(),
                      stiffness->data());
            const int status = finishCall();
            require(status == expected, "a load case refuses exactly the rows it cannot read",
                    static_cast<double>(status));
            const auto own = static_cast<std::size_t>(s);
            acc.requireUntouchedExcept(
                [&](std::size_t k, std::size_t i) { return k < 4 && i == own; });
            const int kind = c + 1;
            if (sensible && row[field::fKind] == kind && s >= 1) {
                checkStatics(kind, row, acc, own, spanLength[own], spanStiffness[own]);
            }
        }
    }

    // CALCDENI: a support 0..n of a beam of n spans; span arrays of n+1.
    if (!countOk || n <= kLargestSpan) {
        int settleExpected = 0;
        if (!countOk) {
            settleExpected = 4;
        } else if (loadRow < 0) {
            settleExpected = 9;
        } else if (!spanFits) {
            settleExpected = 11;
        } else if (s < 0) {
            settleExpected = 12;
        } else if (s > n) {
            settleExpected = 14;
        }
        const std::size_t beamSlots = countOk ? static_cast<std::size_t>(n) + 1 : 0;
        Accumulators settle(settleExpected == 0 ? beamSlots : 0);
        const auto lengths = exact(spanLength, settle.leftRotation.size());
        settle.fill(in, zeroStart);
        primeStatus();
        CALCDENI(n, loadRow, loads.data(), settle.leftRotation.data(), settle.rightRotation.data(),
                 lengths->data(), settle.settlement.data());
        const int status = finishCall();
        require(status == settleExpected, "CALCDENI refuses exactly what it cannot read",
                static_cast<double>(status));
        const auto j = static_cast<std::size_t>(s);
        settle.requireUntouchedExcept([&](std::size_t k, std::size_t i) {
            return (k == 4 && i == j) || ((k == 0 || k == 1) && (i == j || i == j + 1));
        });
        if (status == 0) {
            require(sameBits(settle.settlement[j],
                             settle.start[4 * beamSlots + j] + row[field::fValue]),
                    "CALCDENI adds the settlement of its support");
        }
    }

    // CALCROTA: refused rows, kinds without effect, and otherwise exactly the case of its kind.
    if (!countOk || n <= kLargestSpan) {
        const double kindField = row != nullptr ? row[field::fKind] : 0.0;
        const bool kindFits = row != nullptr && fitsInt(kindField);
        const int kind = kindFits ? static_cast<int>(kindField) : 0;
        const bool effective = kindFits && kind >= 1 && kind <= 5;
        int dispatchExpected = 0;
        if (loadRow < 0) {
            dispatchExpected = 9;
        } else if (!kindFits) {
            dispatchExpected = 10;
        } else if (!effective) {
            dispatchExpected = 0;
        } else if (!countOk) {
            dispatchExpected = 4;
        } else if (!spanFits) {
            dispatchExpected = 11;
        } else if (kind == 5 && (s < 0 || s > n)) {
            dispatchExpected = 14;
        } else if (kind != 5 && (s < 1 || s > n)) {
            dispatchExpected = 13;
        }
        const std::size_t dispatchSlots = countOk ? static_cast<std::size_t>(n) + 1 : 0;
        Accumulators dispatched(dispatchSlots);
        const auto lengths = exact(spanLength, dispatchSlots);
        const auto stiffness = exact(spanStiffness, dispatchSlots);
        dispatched.fill(in, zeroStart);
        primeStatus();
        CALCROTA(n, loadRow, loads.data(), dispatched.leftRotation.data(),
                 dispatched.rightRotation.data(), dispatched.leftShear.data(),
                 dispatched.rightShear.data(), dispatched.settlement.data(), lengths->data(),
                 stiffness->data());
        const int status = finishCall();
        require(status == dispatchExpected, "CALCROTA refuses exactly the rows it cannot run",
                static_cast<double>(status));
        if (status == 0 && !effective) {
            dispatched.requireUntouchedExcept([](std::size_t, std::size_t) { return false; });
        }
        if (status == 0 && effective) {
            // The same row through the case itself, on the same starting values.
            Accumulators direct(dispatchSlots);
            direct.start = dispatched.start;
            direct.restore();
            primeStatus();
            if (kind == 5) {
                CALCDENI(n, loadRow, loads.data(), direct.leftRotation.data(),
                         direct.rightRotation.data(), lengths->data(), direct.settlement.data());
            } else {
                kCases[kind - 1](loadRow, loads.data(), direct.leftRotation.data(),
                                 direct.rightRotation.data(), direct.leftShear.data(),
                                 direct.rightShear.data(), lengths->data(), stiffness->data());
            }
            require(finishCall() == 0, "the case of a dispatched row completes");
            for (std::size_t k = 0; k < 5; ++k) {
                for (std::size_t i = 0; i < dispatchSlots; ++i) {
                    require(sameBits((*dispatched.all(k))[i], (*direct.all(k))[i]),
                            "CALCROTA runs the case of the row's kind");
                }
            }
        }
    }

    checkIntegrals(in);
    return 0;
}
