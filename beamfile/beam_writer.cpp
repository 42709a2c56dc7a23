#include "beamfile/beam_writer.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

namespace kelvo::beamfile {
namespace {

using Json = nlohmann::ordered_json;

Json endJson(double flexibility) {
    if (flexibility == kFixedFlexibility) {
        return "fixed";
    }
    if (flexibility == kPinnedFlexibility) {
        return "pinned";
    }
    return {{"flexibility", flexibility}};
}

Json loadJson(const Load& load) {
    Json j{{"kind", loadKindName(load.kind)}};
    switch (load.kind) {
        case LoadKind::uniform:
            if (load.span == kEverySpan) {
                j["span"] = "all";
            } else {
                j["span"] = load.span;
            }
            j["value"] = load.value;
            break;
        case LoadKind::point:
        case LoadKind::couple:
            j["span"] = load.span;
            j["value"] = load.value;
            j["position"] = load.position;
            break;
        case LoadKind::linear:
            j["span"] = load.span;
            j["start"] = load.value;
            j["end"] = load.endValue;
            j["position"] = load.position;
            j["length"] = load.length;
            break;
        case LoadKind::settlement:
            j["support"] = load.span;
            j["value"] = load.value;
            break;
    }
    j["category"] = categoryName(load.category);
    if (!load.group.empty()) {
        j["group"] = load.group;
    }
    return j;
}

}  // namespace

const char* hingeModeName(HingeMode mode) {
    switch (mode) {
        case HingeMode::redistribution:
            return "redistribution";
        case HingeMode::capacity:
            return "capacity";
        case HingeMode::none:
            break;
    }
    return "none";
}

std::string beamFileText(const BeamFile& file) {
    Json j;
    j["title"] = file.title;
    if (!file.units.length.empty() || !file.units.force.empty()) {
        Json units = Json::object();
        if (!file.units.length.empty()) {
            units["length"] = file.units.length;
        }
        if (!file.units.force.empty()) {
            units["force"] = file.units.force;
        }
        j["units"] = units;
    }
    Json spans = Json::array();
    std::transform(file.beam.spans.begin(), file.beam.spans.end(), std::back_inserter(spans),
                   [](const Span& span) {
                       return Json{{"length", span.length}, {"E", span.E}, {"I", span.I}};
                   });
    j["spans"] = spans;
    if (!file.beam.supports.empty()) {
        Json supports = Json::array();
        std::transform(file.beam.supports.begin(), file.beam.supports.end(),
                       std::back_inserter(supports), [](double flexibility) {
                           return Json{{"flexibility", flexibility}};
                       });
        j["supports"] = supports;
    }
    j["ends"] = {{"left", endJson(file.beam.ends.left)}, {"right", endJson(file.beam.ends.right)}};
    Json loads = Json::array();
    std::transform(file.beam.loads.begin(), file.beam.loads.end(), std::back_inserter(loads),
                   loadJson);
    j["loads"] = loads;
    j["hinges"] = {{"mode", hingeModeName(file.hinges.mode)},
                   {"coefficients", file.hinges.coefficients}};
    j["sections"] = file.sections;
    Json factors = Json::object();
    for (const FactorSet& set : file.factors) {
        factors[set.name] = {{"permanentUnfavourable", set.factors.permanentUnfavourable},
                             {"permanentFavourable", set.factors.permanentFavourable},
                             {"variable", set.factors.variable}};
    }
    j["factors"] = factors;
    return j.dump(2) + "\n";
}

}  // namespace kelvo::beamfile
