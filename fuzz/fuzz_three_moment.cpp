// Three-moment system: CONSTRUIT_MATRICE, REMPLIR_MATRICE_MA and FORM on random beams (zero,
// negative, tiny and huge lengths, stiffnesses and flexibilities; out-of-range span counts).
// On sensible beams the continuous-beam values of FORM must satisfy the statics (vertical and
// moment equilibrium of reactions, loads and end moments) and the compatibility (slopes
// continuous over the supports, end rotations as the end restraints allow, settlements of the
// elastic supports).
//
// Input: mode byte, span count, null byte, beam, filler of the band test, then the run arrays
// (free modes) or up to three loads (sensible mode).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "beam_fuzz.h"
#include "fuzz_support.h"

namespace {

using kelvo::fuzz::Beam;
using kelvo::fuzz::Doubles;
using kelvo::fuzz::finishCall;
using kelvo::fuzz::FuzzInput;
using kelvo::fuzz::Mode;
using kelvo::fuzz::primeStatus;
using kelvo::fuzz::require;
using kelvo::fuzz::sameBits;

constexpr int kLargestBuilt = 16;
constexpr double kElementZero = 7.25;  // the value element 0 of each output span array keeps

// Holds the arrays of one FORM call. The rotations and shears are indexed by span, so their
// element 0 stands for no span; the other four are indexed by support. FORM replaces the rotations
// and shears in place, adds to settlement, and only writes reaction, momentRhs and moment.
struct Run {
    Doubles leftRotation;
    Doubles rightRotation;
    Doubles leftShear;
    Doubles rightShear;
    Doubles reaction;
    Doubles momentRhs;
    Doubles moment;
    Doubles settlement;

    explicit Run(std::size_t size)
        : leftRotation(size),
          rightRotation(size),
          leftShear(size),
          rightShear(size),
          reaction(size),
          momentRhs(size),
          moment(size),
          settlement(size) {}
};

// Primes the status but does not read it back, so each caller follows with finishCall. To have one
// array passed as null, give its data() pointer as nulled; the default passes them all.
void callForm(Beam& beam, Run& run, double* nulled = nullptr) {
    auto pick = [&](Doubles& array) { return array.data() == nulled ? nullptr : array.data(); };
    primeStatus();
    FORM(beam.n, pick(beam.matrix), pick(run.leftRotation), pick(run.rightRotation),
         pick(run.leftShear), pick(run.rightShear), pick(run.reaction), pick(run.momentRhs),
         pick(run.moment), pick(beam.flexLeft), pick(beam.flexCross), pick(beam.flexRight),
         pick(beam.supportFlex), pick(run.settlement), pick(beam.spanLength));
}

// REMPLIR_MATRICE_MA writes the band |i - j| <= 2 symmetrically and nothing else.
void checkBand(FuzzInput& in, Beam& beam, int order) {
    // The caller needs the flexibilities filled in first. The entry checks also run after a
    // refused call, where every entry must still hold the filler.
    const std::size_t m = beam.size();
    Doubles band(m * m);
    const double filler = in.value();
    for (std::size_t e = 0; e < m * m; ++e) {
        band[e] = filler;
    }
    primeStatus();
    REMPLIR_MATRICE_MA(order, band.data(), beam.spanLength.data(), beam.flexLeft.data(),
                       beam.flexCross.data(), beam.flexRight.data(), beam.supportFlex.data(),
                       beam.endFlexLeft, beam.endFlexRight);
    const int status = finishCall();
    // The order must be accepted exactly when the span count is valid; any other order has to give
    // code 3.
    require(status == (beam.valid ? 0 : 3), "REMPLIR_MATRICE_MA accepts exactly orders 2..",
            static_cast<double>(status));
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            const double v = band[i * m + j];
            // The indices are unsigned, so the distance is tested by adding: i - j would wrap
            // round for i < j. With i = 0 and j = 3, 3 > 2 puts the entry off the band.
            if (i > j + 2 || j > i + 2) {
                require(sameBits(v, filler), "entries off the band are left as they were");
            } else {
                const double w = band[j * m + i];
                // Two NaNs count as equal here, since their sign and payload bits may differ
                // between the mirrored entries.
                require(sameBits(v, w) || (std::isnan(v) && std::isnan(w)),
                        "the three-moment matrix is symmetric");
            }
        }
    }
}

// Up to three loads on the simply supported spans, through CALCROTA into a zeroed run, with the
// statics the continuous beam must respect.
struct Applied {
    // Sum of the load forces, which the support reactions must add up to.
    double force = 0.0;
    double moment = 0.0;  // counterclockwise, about support 0
    // Sum of load magnitudes, used only to size the tolerances. Loads that cancel in force still
    // raise it.
    double scale = 0.0;
    // Settlement imposed on each support by the loads of kind 5, indexed by support number.
    std::vector<double> imposed;
};

// CALCROTA adds to its arrays, so run must come in zeroed, and the matrix must have been
// constructed already because that step fills spanStiffness.
Applied applySensibleLoads(FuzzInput& in, Beam& beam, Run& run) {
    const int n = beam.n;
    Applied applied;
    applied.imposed.assign(beam.size(), 0.0);
    const int count = 1 + in.byte() % 3;
    // Rows are numbered from 1, so the table has one extra row at the front.
    Doubles table(static_cast<std::size_t>(count + 1) * kelvo::fuzz::kRow);
    const kelvo::fuzz::SectionHint hint;
    kelvo::fuzz::readLoads(in, Mode::sensible, beam, count, table, hint);
    for (int r = 1; r <= count; ++r) {
        double* row = &table[static_cast<std::size_t>(r) * kelvo::fuzz::kRow];
        if (row[kelvo::fuzz::fSpan] == 0.0 && row[kelvo::fuzz::fKind] == 1.0) {
            row[kelvo::fuzz::fSpan] = 1.0;  // the dispatch runs one span; no expansion here
        }
        primeStatus();
        CALCROTA(n, r, table.data(), run.leftRotation.data(), run.rightRotation.data(),
                 run.leftShear.data(), run.rightShear.data(), run.settlement.data(),
                 beam.spanLength.data(), beam.spanStiffness.data());
        require(finishCall() == 0, "CALCROTA accepts a sensible row");
        const int kind = static_cast<int>(row[kelvo::fuzz::fKind]);
        // For kind 5 this is a support number and may be 0; for the other kinds it is a span
        // number.
        const auto s = static_cast<std::size_t>(row[kelvo::fuzz::fSpan]);
        // A settlement brings no force. Leaving here also keeps support 0 away from the span
        // formulas below, which use support s - 1.
        if (kind == 5) {
            applied.imposed[s] += row[kelvo::fuzz::fValue];
            applied.scale += std::fabs(row[kelvo::fuzz::fValue]) * beam.spanStiffness[1];
            continue;
        }
        const kelvo::fuzz::SpanLoad load{kind, row[kelvo::fuzz::fValue],
                                         row[kelvo::fuzz::fPosition], row[kelvo::fuzz::fEndValue],
                                         row[kelvo::fuzz::fLength]};
        const double L = beam.spanLength[s];
        const double force = kelvo::fuzz::totalForce(load, L);
        const double lever = kelvo::fuzz::momentAboutLeft(load, L);
        applied.force += force;
        // Shifts the moment from the left end of the span to support 0, and subtracts it because a
        // positive load turns clockwise about that point. A force of 10 with lever 30 on a span
        // starting at x = 4 gives 10 * 4 + 30 = 70 to subtract.
        applied.moment -= force * beam.x(static_cast<int>(s) - 1) + lever;
        applied.scale += std::fabs(force) + std::fabs(lever) / L + std::fabs(load.value) * L +
                         std::fabs(load.endValue) * L;
    }
    return applied;
}

// Expects before to hold the simply supported values from just before FORM, and run the values
// after it. The statics are checked for every beam, the compatibility only where the conditioning
// allows.
void checkContinuousBeam(const Beam& beam,
                         const Run& before,
                         const Run& run,
                         const Applied& applied) {
    const int n = beam.n;
    const auto last = static_cast<std::size_t>(n);
    double shortest = std::numeric_limits<double>::infinity();
    double largestMoment = 0.0;
    double sumReaction = 0.0;
    double momentSum = applied.moment - run.moment[0] + run.moment[last];
    double absolute = applied.scale;
    for (std::size_t j = 0; j <= last; ++j) {
        if (j >= 1) {
            shortest = std::min(shortest, beam.spanLength[j]);
        }
        largestMoment = std::max(largestMoment, std::fabs(run.moment[j]));
        sumReaction += run.reaction[j];
        momentSum += run.reaction[j] * beam.x(static_cast<int>(j));
        absolute += std::fabs(run.reaction[j]);
    }
    // End moments enter the reactions divided by a span length, and may largely cancel there while
    // their rounding errors stay. With 2 spans, a largest moment of 50 and a shortest span of 5,
    // this adds 3 * 50 / 5 = 30.
    absolute += (static_cast<double>(n) + 1) * largestMoment / shortest;
    const double length = beam.x(n);
    require(kelvo::fuzz::near(sumReaction, applied.force, 1e-11 * absolute),
            "the reactions carry the loads", sumReaction - applied.force);
    // The force tolerance times the beam length gives a tolerance for moments.
    require(kelvo::fuzz::near(momentSum, 0.0, 1e-11 * absolute * length),
            "reactions, loads and end moments are in moment equilibrium", momentSum);

    const double condition = kelvo::fuzz::scaledCondition(beam);
    // Written as a negation so that a NaN condition number also leaves here.
    if (!(condition < 1e10)) {
        return;  // too ill-conditioned for a compatibility check in double
    }
    // Largest rotation magnitude that goes into any one span: the loads, the support moments
    // through the flexibilities, and the slope from elastic settlement, which is flexibility times
    // force over span length.
    double rotationScale = 0.0;
    for (std::size_t i = 1; i <= last; ++i) {
        rotationScale = std::max(
            rotationScale,
            std::fabs(before.leftRotation[i]) + std::fabs(before.rightRotation[i]) +
                (beam.flexLeft[i] + beam.flexCross[i]) * largestMoment +
                (beam.supportFlex[i - 1] + beam.supportFlex[i]) * absolute / beam.spanLength[i]);
    }
    rotationScale += std::fabs(beam.endFlexLeft * run.moment[0]) +
                     std::fabs(beam.endFlexRight * run.moment[last]);
    // The allowed error grows with the condition number: 1e4 and a rotation scale of 0.01 give
    // 1e-11. The tiny last term keeps the tolerance above zero when all rotations are zero.
    const double tolerance = 1e-13 * condition * rotationScale + 1e-300;
    // Support j joins the right end of span j to the left end of span j + 1. A single span has no
    // inner support, so the loop does not run.
    for (std::size_t j = 1; j < last; ++j) {
        require(kelvo::fuzz::near(run.rightRotation[j], run.leftRotation[j + 1], tolerance),
                "the slope is continuous over an inner support",
                run.rightRotation[j] - run.leftRotation[j + 1]);
    }
    // An end restraint of flexibility e turns by e times the end moment (hogging moments turn
    // the left end clockwise, the right end counterclockwise).
    require(kelvo::fuzz::near(run.leftRotation[1], beam.endFlexLeft * run.moment[0], tolerance),
            "the left end turns as its restraint allows",
            run.leftRotation[1] - beam.endFlexLeft * run.moment[0]);
    require(kelvo::fuzz::near(run.rightRotation[last], -beam.endFlexRight * run.moment[last],
                              tolerance),
            "the right end turns as its restraint allows",
            run.rightRotation[last] + beam.endFlexRight * run.moment[last]);
    for (std::size_t j = 0; j <= last; ++j) {
        // FORM adds to the settlements already imposed, so both parts count: 0.01 imposed,
        // flexibility 0.002 and reaction 50 give 0.01 + 0.1 = 0.11.
        const double expected = applied.imposed[j] + beam.supportFlex[j] * run.reaction[j];
        require(kelvo::fuzz::near(
                    run.settlement[j], expected,
                    1e-12 * (std::fabs(expected) + beam.supportFlex[j] * absolute) + 1e-300),
                "an elastic support settles by its flexibility times its reaction");
    }
}

// Copies just the arrays that FORM reads and then changes; reaction, momentRhs and moment are pure
// outputs. Both runs must have the same size.
void copyRun(const Run& from, Run& to) {
    for (std::size_t i = 0; i < from.leftRotation.size(); ++i) {
        to.leftRotation[i] = from.leftRotation[i];
        to.rightRotation[i] = from.rightRotation[i];
        to.leftShear[i] = from.leftShear[i];
        to.rightShear[i] = from.rightShear[i];
        to.settlement[i] = from.settlement[i];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const Mode mode = kelvo::fuzz::readMode(in);
    const int n = in.count(1, 12);
    // With 46339 spans the matrix has 46340 * 46340 = 2147395600 elements, which still fits a
    // 32-bit int; one more span would exceed 2147483647.
    const bool inRange = n >= 1 && n <= 46339;
    if (inRange && n > kLargestBuilt) {
        return 0;  // valid, but only costs time
    }
    const std::uint8_t nullByte = in.byte();
    Beam beam(n, inRange);
    kelvo::fuzz::readBeam(in, mode, beam);
    const std::size_t slots = beam.size();
    // Adding 1 to the largest int would overflow, so that count is passed as it is; it is out of
    // range either way.
    const int order = n == std::numeric_limits<int>::max() ? n : n + 1;

    // The values 248 to 255 give remainders 0 to 7, so each picks one array of the list: 248
    // flexLeft, 255 settlement.
    if (nullByte >= 248) {
        // One required array missing: refused, whatever else is wrong.
        Run run(slots);
        Doubles* arrays[] = {&beam.flexLeft,    &beam.flexCross, &beam.flexRight, &beam.spanLength,
                             &beam.supportFlex, &beam.matrix,    &run.reaction,   &run.settlement};
        Doubles* nulled = arrays[nullByte % 8];
        callForm(beam, run, nulled->data());
        require(finishCall() != 0, "FORM refuses a null array");
        primeStatus();
        CONSTRUIT_MATRICE(n, beam.flexLeft.data(), beam.flexCross.data(), beam.flexRight.data(),
                          beam.spanStiffness.data(), beam.spanLength.data(), nullptr,
                          beam.inertia.data(), beam.supportFlex.data(), beam.endFlexLeft,
                          beam.endFlexRight, beam.matrix.data());
        require(finishCall() != 0, "CONSTRUIT_MATRICE refuses a null array");
        return 0;
    }

    if (beam.valid) {
        // The markers must be set before the construction, so that a write to element 0 shows up
        // afterwards.
        beam.flexLeft[0] = kElementZero;
        beam.flexCross[0] = kElementZero;
        beam.flexRight[0] = kElementZero;
        beam.spanStiffness[0] = kElementZero;
    }
    const int built = kelvo::fuzz::construct(beam);
    if (!beam.valid) {
        require(built == 4, "CONSTRUIT_MATRICE refuses a span count outside 1..46339");
    } else {
        require(built == 0 || built == 15, "CONSTRUIT_MATRICE completes or finds it singular",
                static_cast<double>(built));
        require(beam.flexLeft[0] == kElementZero && beam.flexCross[0] == kElementZero &&
                    beam.flexRight[0] == kElementZero && beam.spanStiffness[0] == kElementZero,
                "element 0 of a span array is not written");
        if (built == 15) {
            for (std::size_t e = 0; e < slots * slots; ++e) {
                require(std::isnan(beam.matrix[e]), "a singular matrix is left all NaN");
            }
        }
        if (mode == Mode::sensible) {
            require(built == 0, "a sensible beam has a regular three-moment matrix");
        }
    }

    // Comes after the construction, which computes the flexibilities the band is made from. It
    // runs for refused span counts too, and takes its filler from the input, so moving it would
    // change what later bytes mean.
    checkBand(in, beam, order);

    Run run(slots);
    if (mode == Mode::sensible && beam.valid) {
        const Applied applied = applySensibleLoads(in, beam, run);
        Run before(slots);
        // The copy has to be taken between the loads and FORM, because FORM overwrites the simply
        // supported rotations that the tolerance needs.
        copyRun(run, before);
        callForm(beam, run);
        require(finishCall() == 0, "FORM completes on a sensible beam");
        checkContinuousBeam(beam, before, run, applied);
        return 0;
    }
    // Reached by the free modes, and by the sensible mode when the span count is out of range.
    for (std::size_t i = 0; i < slots; ++i) {
        run.leftRotation[i] = in.value();
        run.rightRotation[i] = in.value();
        run.leftShear[i] = in.value();
        run.rightShear[i] = in.value();
        run.settlement[i] = in.value();
    }
    // The flag is read only for a valid beam, so a refused span count uses up no input here.
    if (beam.valid && in.flag()) {
        for (std::size_t e = 0; e < slots * slots; ++e) {
            beam.matrix[e] = in.value();  // any matrix at all, not only an inverse
        }
    }
    callForm(beam, run);
    const int formed = finishCall();
    // Only the status is checked, since arbitrary run values and matrices need not describe a beam
    // in equilibrium.
    require(formed == (beam.valid ? 0 : 4), "FORM accepts exactly the span counts 1..46339",
            static_cast<double>(formed));
    return 0;
}
