// Span analysis: ROTULES_PLASTIQUES then CALCULS_TRAVEES with random span and load counts,
// interval counts, analysed spans, lengths and abscissas (in and out of range), plastic-hinge
// states, beams and loads tables with every field free. The call must complete or refuse; a
// refused call leaves the table alone and clears the four sign tables; a completed one writes
// only the loadSpan fields of the table. On a sensible beam and table the permanent row of the
// moment and shear tables must match the statics of the analysed span under its permanent
// loads and the permanent support moments of the support analysis, and (without plastic
// hinges) the permanent reactions and the deflections at the supports must match the support
// analysis.
//
// Input: mode, hinge, span count, load count, interval count, analysed span, length, abscissa,
// null byte, beam, table, work arrays, tables.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis_fuzz.h"
#include "beam_fuzz.h"
#include "fuzz_support.h"

namespace {

using kelvo::fuzz::Beam;
using kelvo::fuzz::Doubles;
using kelvo::fuzz::FuzzInput;
using kelvo::fuzz::Mode;
using kelvo::fuzz::require;

constexpr std::size_t kColumns = 26;
constexpr std::size_t kTable = 3 * kColumns;
constexpr std::size_t kPermanentRow = kColumns;  // row 1 starts at element 26

struct SpanCall {
    int intervalCount;
    double analysedSpanLength;
    double abscissa;
    int analysedSpan;
};

// The analysed span's permanent values at each section against the span's statics.
void checkPermanentSpan(const Beam& beam,
                        const SpanCall& call,
                        const kelvo::fuzz::PermanentLoads& loads,
                        const kelvo::fuzz::SupportOutputs& supports,
                        int hingeMode,
                        const Doubles& momentTable,
                        const Doubles& shearTable,
                        const Doubles& deflectionTable,
                        const Doubles& reactionTable) {
    const auto s = static_cast<std::size_t>(call.analysedSpan);
    const double L = call.analysedSpanLength;
    const double Ml = supports.moment[s - 1];
    const double Mr = supports.moment[s];
    const kelvo::fuzz::Scales scales = kelvo::fuzz::scalesOf(beam, loads, supports);
    const double forceTolerance = 1e-9 * scales.force;
    const double momentTolerance = 1e-9 * scales.force * scales.length;
    const int sections = call.intervalCount + 1;
    for (int i = 0; i < sections; ++i) {
        double x = call.abscissa;
        if (call.intervalCount > 0) {
            x = i == call.intervalCount ? L : i * L / call.intervalCount;
        }
        bool nearPointLoad = false;
        double moment[2] = {(1 - x / L) * Ml + (x / L) * Mr, (1 - x / L) * Ml + (x / L) * Mr};
        double shear[2] = {(Mr - Ml) / L, (Mr - Ml) / L};
        for (const kelvo::fuzz::SpanLoad& load : loads.onSpan[s]) {
            const double gap = std::fabs(x - load.position);
            if ((load.kind == 2 || load.kind == 3) && gap > 0.0 && gap < 1e-4) {
                nearPointLoad = true;  // taken to lie on the load: the jump shows here
            }
            for (int side = 0; side < 2; ++side) {
                const kelvo::fuzz::MomentShear v =
                    kelvo::fuzz::simplySupported(load, L, x, side == 0 ? -1 : 1);
                moment[side] += v.moment;
                shear[side] += v.shear;
            }
        }
        if (nearPointLoad) {
            continue;
        }
        const auto column = static_cast<std::size_t>(2 * i);
        for (std::size_t side = 0; side < 2; ++side) {
            const double gotMoment = momentTable[kPermanentRow + column + side];
            const double gotShear = shearTable[kPermanentRow + column + side];
            require(kelvo::fuzz::near(gotMoment, moment[side], momentTolerance),
                    "the permanent moment at a section follows the statics of the span",
                    gotMoment - moment[side]);
            require(kelvo::fuzz::near(gotShear, shear[side], forceTolerance),
                    "the permanent shear at a section follows the statics of the span",
                    gotShear - shear[side]);
        }
    }
    if (hingeMode == -1 || hingeMode == -2) {
        return;  // the span tables carry the hinge correction, its reactions do not
    }
    require(
        kelvo::fuzz::near(reactionTable[kPermanentRow], supports.reaction[s - 1], forceTolerance),
        "the span's left permanent reaction is the support analysis's");
    require(
        kelvo::fuzz::near(reactionTable[kPermanentRow + 1], supports.reaction[s], forceTolerance),
        "the span's right permanent reaction is the support analysis's");
    if (call.intervalCount > 0) {
        // The deflection at the supports is their settlement.
        const double tolerance = 1e-9 * (std::fabs(supports.settlement[s - 1]) +
                                         std::fabs(supports.settlement[s]) + scales.rotation * L) +
                                 1e-300;
        require(kelvo::fuzz::near(deflectionTable[kPermanentRow], supports.settlement[s - 1],
                                  tolerance),
                "the deflection over the left support is its settlement");
        require(kelvo::fuzz::near(
                    deflectionTable[kPermanentRow + static_cast<std::size_t>(call.intervalCount)],
                    supports.settlement[s], tolerance),
                "the deflection over the right support is its settlement");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const Mode mode = kelvo::fuzz::readMode(in);
    const kelvo::fuzz::Hinge hinge = kelvo::fuzz::setHinge(in, mode);
    const bool sensible = mode == Mode::sensible;
    const int n = sensible ? 1 + in.byte() % 10 : kelvo::fuzz::readSpanCount(in);
    const int m = sensible ? in.byte() % 51 : kelvo::fuzz::readLoadCount(in);
    SpanCall call{};
    call.intervalCount = sensible ? in.byte() % 13 : in.count(0, 12);
    call.analysedSpan = sensible ? 1 + in.byte() % n : in.count(1, 10);
    const double lengthValue = in.value();
    const double abscissaValue = in.value();
    const std::uint8_t nullByte = sensible ? 0 : in.byte();
    const int nulled = nullByte >= 232 ? 1 + (nullByte - 232) % 24 : 0;

    Beam beam(n, kelvo::fuzz::spanCountOk(n));
    kelvo::fuzz::buildBeam(in, mode, beam);
    if (sensible) {
        call.analysedSpanLength = beam.spanLength[static_cast<std::size_t>(call.analysedSpan)];
        const double L = call.analysedSpanLength;
        call.abscissa = in.flag() ? kelvo::fuzz::sensiblePosition(in, L, {12}) : in.between(0.0, L);
    } else {
        call.analysedSpanLength = lengthValue;
        call.abscissa = abscissaValue;
    }
    Doubles table(beam.valid ? kelvo::fuzz::tableSize(m) : 0);
    kelvo::fuzz::readLoads(in, mode, beam, m, table, {call.intervalCount});
    const std::vector<double> before(table.data(), table.data() + table.size());

    const std::size_t slots = beam.size();
    Doubles work[8] = {Doubles(slots), Doubles(slots), Doubles(slots), Doubles(slots),
                       Doubles(slots), Doubles(slots), Doubles(slots), Doubles(slots)};
    for (Doubles& array : work) {
        for (std::size_t i = 0; i < slots; ++i) {
            array[i] = in.value();
        }
    }
    Doubles tables[4] = {Doubles(kTable), Doubles(kTable), Doubles(kTable), Doubles(kTable)};
    for (Doubles& t : tables) {
        for (std::size_t e = 0; e < kTable; ++e) {
            t[e] = in.value();
        }
    }

    // Array arguments in declared order: 1 matrix, 2 loads, 3..10 work arrays, 11..14 tables,
    // 15 flexLeft, 16 flexCross, 17 flexRight, 18 spanStiffness, 19 spanLength, 20 modulus,
    // 21 inertia, 22 supportFlex.
    auto pick = [&](double* p, int position) { return position == nulled ? nullptr : p; };
    kelvo::fuzz::primeStatus();
    CALCULS_TRAVEES(n, m, call.intervalCount, call.analysedSpanLength, call.abscissa,
                    call.analysedSpan, pick(beam.matrix.data(), 1), pick(table.data(), 2),
                    pick(work[0].data(), 3), pick(work[1].data(), 4), pick(work[2].data(), 5),
                    pick(work[3].data(), 6), pick(work[4].data(), 7), pick(work[5].data(), 8),
                    pick(work[6].data(), 9), pick(work[7].data(), 10), pick(tables[0].data(), 11),
                    pick(tables[1].data(), 12), pick(tables[2].data(), 13),
                    pick(tables[3].data(), 14), pick(beam.flexLeft.data(), 15),
                    pick(beam.flexCross.data(), 16), pick(beam.flexRight.data(), 17),
                    pick(beam.spanStiffness.data(), 18), pick(beam.spanLength.data(), 19),
                    pick(beam.modulus.data(), 20), pick(beam.inertia.data(), 21),
                    pick(beam.supportFlex.data(), 22), beam.endFlexLeft, beam.endFlexRight);
    const int status = kelvo::fuzz::finishCall();

    const bool tableMissing = nulled >= 11 && nulled <= 14;
    const bool requiredMissing =
        nulled != 0 && nulled <= 22 && nulled != 20 && nulled != 21 && (nulled != 2 || m > 0);
    const bool requestOk = call.intervalCount >= 0 && call.intervalCount <= 12 &&
                           call.analysedSpan >= 1 && call.analysedSpan <= n;
    if (tableMissing) {
        require(status == 1, "a missing sign table is refused", static_cast<double>(status));
    } else if (!beam.valid) {
        require(status == 5, "a span count outside 1..10 is refused", static_cast<double>(status));
    } else if (!kelvo::fuzz::loadCountOk(m)) {
        require(status == 6, "a load count outside 0..50 is refused", static_cast<double>(status));
    } else if (!requestOk) {
        require(status == 7 || status == 8, "sections or span outside their ranges are refused",
                static_cast<double>(status));
    } else if (requiredMissing) {
        require(status == 1, "a missing array is refused", static_cast<double>(status));
    }
    if (sensible) {
        require(status == 0, "a sensible table is analysed", static_cast<double>(status));
    }
    kelvo::fuzz::requireTableKept(table, before, status != 0, n);
    if (status != 0 && !tableMissing) {
        for (const Doubles& t : tables) {
            for (std::size_t e = 0; e < kTable; ++e) {
                require(kelvo::fuzz::sameBits(t[e], 0.0), "a refused analysis clears its tables");
            }
        }
    }
    if (!sensible) {
        return 0;
    }

    kelvo::fuzz::SupportOutputs supports(slots);
    const kelvo::fuzz::PermanentLoads loads = kelvo::fuzz::permanentLoads(beam, table, m);
    const int permanent = kelvo::fuzz::supportAnalysis(beam, m, 1, table, supports);
    require(permanent == 0, "a sensible table is analysed", static_cast<double>(permanent));
    kelvo::fuzz::checkPermanentSupports(beam, loads, supports, hinge.mode);
    checkPermanentSpan(beam, call, loads, supports, hinge.mode, tables[0], tables[1], tables[2],
                       tables[3]);
    return 0;
}
