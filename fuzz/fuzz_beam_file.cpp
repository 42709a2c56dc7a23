// Fuzz target of the beam-file reader and writer: any bytes give either a FileError or a checked
// beam file, which the writer writes and the reader reads back as the same file (read -> write
// -> read), and which the analyses and the three reports then take without failing (or whose
// results overflow, an InputError of the model). A crash, a sanitizer report, a second read that
// differs, an exception of another kind or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "beamfile/beam_file.h"
#include "beamfile/beam_writer.h"
#include "reports/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kelvo::reports::BeamFile file;
    try {
        file = kelvo::reports::parseBeamFile(text, "input.json");
    } catch (const kelvo::reports::FileError&) {
        return 0;
    }
    const std::string written = kelvo::beamfile::beamFileText(file);
    if (!(kelvo::beamfile::parseBeamFile(written, "written.json") == file)) {
        std::fprintf(stderr, "read -> write -> read gave another file; written:\n%s",
                     written.c_str());
        std::abort();
    }
    // Traffic costs its arrangements of spacings times the stations: a file that asks for a
    // search finer than a thousand arrangements is read but not analysed here, so that an input
    // stays within the target's time limit under the sanitizers.
    double arrangements = 0.0;
    for (const kelvo::LoadModel& model : file.beam.traffic.models) {
        double count = 1.0;
        for (const kelvo::AxleSpacing& s :
             model.vehicle ? model.vehicle->spacings : std::vector<kelvo::AxleSpacing>{}) {
            const double step = s.step.value_or(file.beam.traffic.step.value_or(1e-3));
            count *= s.max > s.min ? (s.max - s.min) / step + 2.0 : 1.0;
        }
        arrangements += count;
    }
    if (!(arrangements <= 1000.0)) {
        return 0;
    }
    // A file that passed the reader must analyse, or find its results beyond the range of a
    // double (the model refuses them with InputError); no other exception is caught here.
    kelvo::reports::Analysis analysis;
    try {
        analysis = kelvo::reports::analyse(file);
    } catch (const kelvo::InputError&) {
        return 0;
    }
    static_cast<void>(kelvo::reports::textReport(analysis));
    static_cast<void>(kelvo::reports::jsonReport(analysis));
    static_cast<void>(kelvo::reports::csvReport(analysis));
    return 0;
}
