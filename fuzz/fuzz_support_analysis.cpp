// Support analysis: ROTULES_PLASTIQUES then CALCULS_APPUIS with random span and load counts
// (in and out of range), combination codes, plastic-hinge modes and coefficients, beams and
// loads tables with every field free. The call must complete or refuse; a refused call leaves
// the table alone and clears the outputs; a completed one writes only the loadSpan fields of
// the table. On a sensible beam and table the permanent results satisfy the statics and the
// compatibility of the beam.
//
// Input: mode, hinge, span count, load count, combination, null byte, beam, table, outputs.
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
using kelvo::fuzz::SupportOutputs;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const Mode mode = kelvo::fuzz::readMode(in);
    const kelvo::fuzz::Hinge hinge = kelvo::fuzz::setHinge(in, mode);
    const bool sensible = mode == Mode::sensible;
    const int n = sensible ? 1 + in.byte() % 10 : kelvo::fuzz::readSpanCount(in);
    const int m = sensible ? in.byte() % 51 : kelvo::fuzz::readLoadCount(in);
    const int combination = sensible ? -1 + in.byte() % 5 : in.count(-1, 3);
    const std::uint8_t nullByte = sensible ? 0 : in.byte();
    const int nulled = nullByte >= 236 ? 1 + (nullByte - 236) % 18 : 0;

    Beam beam(n, kelvo::fuzz::spanCountOk(n));
    kelvo::fuzz::buildBeam(in, mode, beam);
    Doubles table(beam.valid ? kelvo::fuzz::tableSize(m) : 0);
    kelvo::fuzz::readLoads(in, mode, beam, m, table, {});
    const std::vector<double> before(table.data(), table.data() + table.size());

    SupportOutputs out(beam.size());
    for (std::size_t k = 0; k < 8; ++k) {
        Doubles& array = *out.all(k);
        for (std::size_t i = 0; i < array.size(); ++i) {
            array[i] = in.value();  // whatever a host left there
        }
    }
    const int status = kelvo::fuzz::supportAnalysis(beam, m, combination, table, out, nulled);

    // Arguments the analysis reads: every array but modulus and inertia, and the table when
    // there are loads.
    const bool requiredMissing =
        nulled != 0 && nulled != 16 && nulled != 17 && (nulled != 2 || m > 0);
    if (!beam.valid) {
        require(status == 5, "a span count outside 1..10 is refused", static_cast<double>(status));
    } else if (requiredMissing) {
        require(status == 1, "a missing array is refused", static_cast<double>(status));
    } else if (!kelvo::fuzz::loadCountOk(m)) {
        require(status == 6, "a load count outside 0..50 is refused", static_cast<double>(status));
    }
    if (sensible) {
        require(status == 0, "a sensible table is analysed", static_cast<double>(status));
    }
    kelvo::fuzz::requireTableKept(table, before, status != 0, n);
    const bool outputsPresent = nulled < 3 || nulled > 10;
    if (status != 0 && beam.valid && outputsPresent) {
        for (std::size_t k = 0; k < 8; ++k) {
            const Doubles& array = *out.all(k);
            for (std::size_t i = 0; i < array.size(); ++i) {
                require(kelvo::fuzz::sameBits(array[i], 0.0),
                        "a refused analysis clears its outputs");
            }
        }
    }
    if (!sensible) {
        return 0;
    }

    // The permanent results of the same table (its loadSpan fields now hold their runs' spans,
    // which runs the same loads again).
    const kelvo::fuzz::PermanentLoads loads = kelvo::fuzz::permanentLoads(beam, table, m);
    const int permanent = kelvo::fuzz::supportAnalysis(beam, m, 1, table, out);
    require(permanent == 0, "a sensible table is analysed", static_cast<double>(permanent));
    kelvo::fuzz::checkPermanentSupports(beam, loads, out, hinge.mode);
    return 0;
}
