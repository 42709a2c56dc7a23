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

#include "beamfile/beam_file.h"
#include "beamfile/beam_writer.h"
#include "programs/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kelvo::cli::BeamFile file;
    try {
        file = kelvo::cli::parseBeamFile(text, "input.json");
    } catch (const kelvo::cli::FileError&) {
        return 0;
    }
    const std::string written = kelvo::beamfile::beamFileText(file);
    if (!(kelvo::beamfile::parseBeamFile(written, "written.json") == file)) {
        std::fprintf(stderr, "read -> write -> read gave another file; written:\n%s",
                     written.c_str());
        std::abort();
    }
    // A file that passed the reader must analyse, or find its results beyond the range of a
    // double (the model refuses them with InputError); no other exception is caught here.
    kelvo::cli::Analysis analysis;
    try {
        analysis = kelvo::cli::analyse(file);
    } catch (const kelvo::InputError&) {
        return 0;
    }
    static_cast<void>(kelvo::cli::textReport(analysis));
    static_cast<void>(kelvo::cli::jsonReport(analysis));
    static_cast<void>(kelvo::cli::csvReport(analysis));
    return 0;
}
