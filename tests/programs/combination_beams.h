// A beam file with actions and combinations built field by field, as the beam-file reader
// makes it of a file's "actions", "combinations" and "envelopes".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"

namespace kelvo::testbeams {

// Two spans, two permanent and two variable actions: imposed load on span 1 and snow on span 2,
// so that each leads somewhere; on request, traffic as a fifth action. Sets: a set of partial
// factors, a combination with a leading rule, one with fixed factors and an envelope of both
// (its name hostile to CSV and JSON), compiled as the beam-file reader compiles them.
inline kelvo::beamfile::BeamFile combinationsFile(bool traffic) {
    using kelvo::Category;
    using kelvo::Load;
    kelvo::beamfile::BeamFile file;
    file.title = "Two spans, four actions";
    file.units = {"m", "kN"};
    file.sections = 8;
    kelvo::Beam& beam = file.beam;
    beam.spans = {{6.0, 3.0e7, 0.004}, {8.0, 3.0e7, 0.005}};
    beam.actions = {{"self", Category::permanent, 1.0, 1.0, 1.0},
                    {"finishes", Category::permanent, 1.0, 1.0, 1.0},
                    {"imposed", Category::variable, 0.7, 0.5, 0.3},
                    {"snow", Category::variable, 0.5, 0.2, 0.0}};
    auto in = [](Load load, const char* action) {
        load.action = action;
        return load;
    };
    beam.loads = {in(Load::uniform(kelvo::kEverySpan, 10.0), "self"),
                  in(Load::point(2, 12.0, 3.0), "finishes"),
                  in(Load::uniform(1, 9.0, Category::variable), "imposed"),
                  in(Load::point(1, 30.0, 2.0, Category::variable), "imposed"),
                  in(Load::uniform(2, 6.0, Category::variable), "snow")};
    if (traffic) {
        kelvo::LoadModel truck;
        truck.name = "truck";
        truck.vehicle = kelvo::Vehicle{"truck", {80.0, 80.0}, {kelvo::AxleSpacing::fixed(2.5)}};
        beam.traffic.models = {truck};
    }

    kelvo::PartialFactors ultimate{1.35, 1.0, 1.5, std::nullopt, nullptr};
    ultimate.combination =
        std::make_shared<kelvo::CombinationFactors>(kelvo::combinationFactors(beam, ultimate));
    file.factors.push_back({"ultimate", ultimate});

    kelvo::Combination leading;
    leading.name = "6.10b";
    leading.permanent = {1.35, 1.0};
    leading.leadingRule = true;
    leading.leading = {1.5, kelvo::Psi::none};
    leading.accompanying = {1.5, kelvo::Psi::psi0};
    kelvo::Combination fixed;
    fixed.name = "quasi-permanent";
    fixed.permanent = {1.0, 1.0};
    fixed.permanentActions = {{"finishes", {1.2, 0.8}}};
    fixed.factors = {{"imposed", 0.3}, {"snow", 0.5}};
    file.combinations = {leading, fixed};
    file.envelopes = {{"STR, \"worst\"", {"quasi-permanent", "6.10b"}}};

    std::vector<kelvo::CombinationFactors> compiled;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < file.combinations.size(); ++k) {
        const kelvo::Combination& c = file.combinations[k];
        compiled.push_back(
            kelvo::combinationFactors(beam, c, "combinations[" + std::to_string(k) + "]"));
        names.push_back(c.name);
        kelvo::PartialFactors set;
        set.combination = std::make_shared<kelvo::CombinationFactors>(compiled.back());
        file.factors.push_back({c.name, set});
    }
    kelvo::PartialFactors envelope;
    envelope.combination = std::make_shared<kelvo::CombinationFactors>(
        kelvo::envelopeFactors(file.envelopes[0], names, compiled, "envelopes[0]"));
    file.factors.push_back({file.envelopes[0].name, envelope});
    return file;
}

}  // namespace kelvo::testbeams
