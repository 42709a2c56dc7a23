// Fuzz target of one combination given as a text of its own, as the model's builder takes it:
// any bytes give either a FileError or a combination, which, placed in a floor beam of four
// actions beside a set of factors and with an envelope of it, the reader of the writer's text
// and the checks of the same fields (checkFields) both refuse in the same line or both take as
// the same file. A crash, a sanitizer report, two answers that differ, an exception of another
// kind or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "beamfile/beam_file.h"
#include "beamfile/beam_writer.h"

namespace {

const char* const kBeam = R"({
  "spans": [{"length": 6, "E": 2.1e8, "I": 2.313e-4}, {"length": 7.5, "E": 2.1e8, "I": 2.313e-4}],
  "actions": [{"name": "self-weight", "kind": "permanent"}, {"name": "finishes", "kind": "permanent"},
              {"name": "imposed", "kind": "variable", "psi0": 0.7, "psi1": 0.5, "psi2": 0.3},
              {"name": "snow", "kind": "variable", "psi0": 0.5, "psi1": 0.2, "psi2": 0}],
  "loads": [{"kind": "uniform", "span": "all", "value": 12, "action": "self-weight"},
            {"kind": "uniform", "span": 1, "value": 4.5, "action": "finishes"},
            {"kind": "uniform", "span": "all", "value": 9, "action": "imposed"},
            {"kind": "point", "span": 2, "value": 20, "position": 3, "action": "snow"}],
  "factors": {"uls": {"permanentUnfavourable": 1.35, "permanentFavourable": 1, "variable": 1.5}}
})";

// The file field by field: its sets of "factors", its combinations and envelopes as given.
kelvo::beamfile::BeamFields fieldsOf(const kelvo::beamfile::BeamFile& file) {
    kelvo::beamfile::BeamFields fields;
    fields.file = file;
    fields.file.factors.resize(file.partialFactorSets());
    for (const kelvo::Load& load : file.beam.loads) {
        fields.loadSpans.push_back(load.span == kelvo::kEverySpan ? kelvo::beamfile::kAllSpans
                                                                  : load.span);
        fields.loadGrouped.push_back(!load.group.empty());
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace bf = kelvo::beamfile;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kelvo::Combination combination;
    try {
        combination = bf::parseCombination(text, "combinations[0]", "input.json");
    } catch (const bf::FileError&) {
        return 0;
    }
    static const bf::BeamFile base = bf::parseBeamFile(kBeam, "base.json");
    bf::BeamFile file = base;
    file.combinations = {combination};
    file.envelopes = {{"envelope", {combination.name}}};
    file.factors.resize(base.partialFactorSets() + 2);
    // A number of a JSON text is finite: the writer takes whatever the reader gave.
    const std::string written = bf::beamFileText(file);
    std::string readRefusal;
    std::string fieldsRefusal;
    bf::BeamFile read;
    bf::BeamFile checked;
    try {
        read = bf::parseBeamFile(written, "input.json");
    } catch (const bf::FileError& error) {
        readRefusal = error.what();
    }
    try {
        checked = bf::checkFields(fieldsOf(file), "input.json").file;
    } catch (const bf::FileError& error) {
        fieldsRefusal = error.what();
    }
    if (readRefusal != fieldsRefusal || (readRefusal.empty() && !(read == checked))) {
        std::fprintf(stderr, "the reader: %s\nthe fields: %s\nwritten:\n%s", readRefusal.c_str(),
                     fieldsRefusal.c_str(), written.c_str());
        std::abort();
    }
    return 0;
}
