// `kelvo influence`: the value named on the command line, the line and the traffic's placements
// that the outputs carry, and the command's exit status for a value that does not parse or does
// not exist.
#include "programs/influence.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "beamfile/traffic_file.h"
#include "kelvo/kelvo.hpp"
#include "programs/report.h"

namespace {

namespace fs = std::filesystem;
using kelvo::Quantity;
using kelvo::ValueAt;

const fs::path kBridge =
    fs::path(KELVO_SOURCE_DIR) / "examples" / "traffic" / "bridge_deck_traffic.json";

TEST(InfluenceCommand, ValuesParseAsWritten) {
    const ValueAt r = kelvo::cli::parseValue("reaction:2");
    EXPECT_EQ(r.quantity, Quantity::reaction);
    EXPECT_EQ(r.index, 2);
    const ValueAt m = kelvo::cli::parseValue("support-moment:0");
    EXPECT_EQ(m.quantity, Quantity::supportMoment);
    const ValueAt v = kelvo::cli::parseValue("shear-right:3@4.25");
    EXPECT_EQ(v.quantity, Quantity::shearRight);
    EXPECT_EQ(v.index, 3);
    EXPECT_EQ(v.x, 4.25);
    for (const char* bad :
         {"moment:1", "reaction", "reaction:1@2", "deflection:2", "moment-left:x@1",
          "moment-left:1@", "moment-left:1@2m", "shear-left:1.5@2", ""}) {
        EXPECT_THROW((void)kelvo::cli::parseValue(bad), kelvo::cli::ValueSyntaxError) << bad;
    }
}

// The line's JSON holds the model's exact values at every position, both sides of the section,
// and the extremes of the beam's traffic with the axles of their placements.
TEST(InfluenceCommand, TheLineAndThePlacementsAreTheModels) {
    const kelvo::beamfile::BeamFile file = kelvo::beamfile::readBeamFile(kBridge.string());
    const kelvo::cli::InfluenceLine line =
        kelvo::cli::influenceLine(file, "moment-right:2@20", 0.0);
    const nlohmann::json json = nlohmann::json::parse(kelvo::cli::influenceJson(line));
    const std::vector<double> positions = json["positions"];
    const std::vector<double> values = json["values"];
    ASSERT_EQ(positions.size(), values.size());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_NE(std::find(positions.begin(), positions.end(), 50.0), positions.end());
    EXPECT_NE(std::find(positions.begin(), positions.end(), 70.0), positions.end());
    const kelvo::Model model(file.beam);
    const ValueAt at = ValueAt::section(Quantity::momentRight, 2, 20.0);
    EXPECT_EQ(values, model.influenceLines({at}, positions)[0]);
    const kelvo::TrafficBound extremes = model.trafficExtremes(at);
    EXPECT_EQ(json["traffic"]["max"]["value"].get<double>(), extremes.max.value);
    EXPECT_EQ(json["traffic"]["min"]["coexisting"].get<double>(), extremes.min.coexisting);
    const std::vector<double> axles = json["traffic"]["max"]["axles"];
    EXPECT_EQ(axles.size(), extremes.max.spacings.size() + 1);
    EXPECT_EQ(axles.front(), extremes.max.position);
    EXPECT_NE(kelvo::cli::influenceSvg(line).find("<svg"), std::string::npos);
    EXPECT_EQ(kelvo::cli::influencePng(line).substr(1, 3), "PNG");
    const std::string csv = kelvo::cli::influenceCsv(line);
    EXPECT_EQ(csv.rfind("position,value\n0,0\n", 0), 0u);
}

// `kelvo analyse` reports the traffic beside the bounds that hold it: the load models, the
// traffic's own envelopes with their placements (the model's), and the beam echoed with its
// traffic so that the JSON report reads back as the same beam.
TEST(AnalyseReport, CarriesTheTrafficAndItsPlacements) {
    const kelvo::beamfile::BeamFile file = kelvo::beamfile::readBeamFile(kBridge.string());
    const kelvo::cli::Analysis analysis = kelvo::cli::analyse(file);
    const kelvo::TrafficEnvelopes expected =
        kelvo::Model(file.beam).trafficEnvelopes(file.sections);
    const std::string text = kelvo::cli::textReport(analysis);
    EXPECT_NE(text.find("Traffic: a variable action"), std::string::npos);
    EXPECT_NE(text.find("heavy tandem with its lane load: axles 300, 300 kN"), std::string::npos);
    EXPECT_NE(text.find("Span 2 under traffic alone"), std::string::npos);
    const nlohmann::ordered_json json =
        nlohmann::ordered_json::parse(kelvo::cli::jsonReport(analysis));
    const nlohmann::ordered_json& middle =
        json["traffic"]["spans"][1]["sections"][6]["moment"]["max"];
    EXPECT_EQ(middle["value"].get<double>(), expected.spans[1].sections[6].moment.max.value);
    EXPECT_EQ(middle["position"].get<double>(), expected.spans[1].sections[6].moment.max.position);
    EXPECT_EQ(json["traffic"]["supports"][1]["reaction"]["min"]["value"].get<double>(),
              expected.supports[1].reaction.min.value);
    const kelvo::beamfile::BeamFile echoed =
        kelvo::beamfile::parseBeamFile(json["beam"].dump(), "echo.json");
    EXPECT_EQ(kelvo::beamfile::trafficJson(echoed.beam.traffic),
              kelvo::beamfile::trafficJson(file.beam.traffic));
    EXPECT_EQ(echoed.factors[0].factors.traffic, 1.35);
    const std::string csv = kelvo::cli::csvReport(analysis);
    std::size_t rows = 0;
    for (std::size_t at = csv.find("\ntraffic_"); at != std::string::npos;
         at = csv.find("\ntraffic_", at + 1)) {
        ++rows;
    }
    // 4 supports x 2 values, 3 spans x 13 sections x 3 values, 3 spans x 3 values x 2 extremes.
    EXPECT_EQ(rows, 2 * 4 + 3 * 3 * 13u + 3 * 3 * 2u);
}

int exitStatus(const std::string& arguments) {
    const std::string command = std::string("'") + KELVO_COMMAND + "' influence '" +
                                kBridge.string() + "' " + arguments + " >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(InfluenceCommand, RefusesAValueThatDoesNotParseOrDoesNotExist) {
    EXPECT_EQ(exitStatus("reaction:1"), 0);
    EXPECT_EQ(exitStatus("moment:1"), 2);
    EXPECT_EQ(exitStatus("reaction:9"), 1);
    EXPECT_EQ(exitStatus("deflection:2@41"), 1);
    EXPECT_EQ(exitStatus("reaction:1 --step 0"), 2);
}

}  // namespace
