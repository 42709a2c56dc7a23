// `kelvo influence`: the value named on the command line, the line and the traffic's placements
// that the outputs carry, and the command's exit status for a value that does not parse or does
// not exist.
#include "programs/influence.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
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

// The line's JSON holds the model's listing (its exact values at every position, both limits at
// the section) and the extremes of the beam's traffic with the axles of their placements.
TEST(InfluenceCommand, TheLineAndThePlacementsAreTheModels) {
    const kelvo::beamfile::BeamFile file = kelvo::beamfile::readBeamFile(kBridge.string());
    const kelvo::cli::InfluenceLine line =
        kelvo::cli::influenceLine(file, "moment-right:2@20", 0.0);
    const nlohmann::json json = nlohmann::json::parse(kelvo::cli::influenceJson(line));
    const std::vector<double> positions = json["positions"];
    const std::vector<double> values = json["values"];
    const std::vector<std::string> sides = json["sides"];
    ASSERT_EQ(positions.size(), values.size());
    ASSERT_EQ(positions.size(), sides.size());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_NE(std::find(positions.begin(), positions.end(), 30.0), positions.end());
    EXPECT_NE(std::find(positions.begin(), positions.end(), 70.0), positions.end());
    const kelvo::Model model(file.beam);
    const ValueAt at = ValueAt::section(Quantity::momentRight, 2, 20.0);
    const std::vector<kelvo::InfluencePoint> listing = model.influenceListing(at, positions);
    ASSERT_EQ(listing.size(), positions.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
        EXPECT_EQ(positions[i], listing[i].position) << i;
        EXPECT_EQ(values[i], listing[i].value) << i;
    }
    const kelvo::TrafficBound extremes = model.trafficExtremes(at);
    EXPECT_EQ(json["traffic"]["max"]["value"].get<double>(), extremes.max.value);
    EXPECT_EQ(json["traffic"]["min"]["coexisting"].get<double>(), extremes.min.coexisting);
    const std::vector<double> axles = json["traffic"]["max"]["axles"];
    EXPECT_EQ(axles.size(), extremes.max.spacings.size() + 1);
    EXPECT_EQ(axles.front(), extremes.max.position);
    EXPECT_NE(kelvo::cli::influenceSvg(line).find("<svg"), std::string::npos);
    EXPECT_EQ(kelvo::cli::influencePng(line).substr(1, 3), "PNG");
    const std::string csv = kelvo::cli::influenceCsv(line);
    EXPECT_EQ(csv.rfind("position,value,side\n0,0,at\n", 0), 0u);
}

// On two equal spans on rigid supports the moment at the middle of span 1 is positive under a
// force anywhere on span 1 and negative anywhere on span 2: a lane load lies on the whole of
// span 1 for its largest value and on the whole of span 2 for its smallest, and the report says
// so, ends at the supports to the listing's step. A stretch cuts both.
TEST(InfluenceCommand, GivesTheLaneLoadsLoadedLengthsOfEachExtreme) {
    const std::string beam =
        R"({"spans": [{"length": 10, "E": 1, "I": 1}, {"length": 10, "E": 1, "I": 1}],
        "loads": [{"kind": "uniform", "span": "all", "value": 1}],
        "traffic": {"models": [{"name": "lane", "lane": 5}])";
    for (const auto& [stretch, from, to] :
         {std::tuple{std::string(), 0.0, 20.0},
          std::tuple{std::string(R"(, "stretch": {"from": 2, "to": 15})"), 2.0, 15.0}}) {
        const kelvo::beamfile::BeamFile file =
            kelvo::beamfile::parseBeamFile(beam + stretch + "}}", "two spans");
        const nlohmann::json json = nlohmann::json::parse(
            kelvo::cli::influenceJson(kelvo::cli::influenceLine(file, "moment-right:1@5", 0.05)));
        const std::vector<std::array<double, 2>> max = json["traffic"]["max"]["loaded"];
        const std::vector<std::array<double, 2>> min = json["traffic"]["min"]["loaded"];
        ASSERT_EQ(max.size(), 1u) << stretch;
        ASSERT_EQ(min.size(), 1u) << stretch;
        EXPECT_NEAR(max[0][0], from, 1e-12) << stretch;
        EXPECT_NEAR(max[0][1], 10.0, 0.05) << stretch;
        EXPECT_NEAR(min[0][0], 10.0, 0.05) << stretch;
        EXPECT_NEAR(min[0][1], to, 1e-12) << stretch;
    }
}

// The bridge in millimetres (lengths times 1000, I times 1e9, so EI times 1e9): the same
// shear line, its positions 1000 times those in metres.
kelvo::beamfile::BeamFile inMillimetres(kelvo::beamfile::BeamFile file) {
    for (kelvo::Span& span : file.beam.spans) {
        span.length *= 1000.0;
        span.I *= 1e9;
    }
    file.units.length = "mm";
    return file;
}

// Whether the influence line's own stroke in an SVG (the path stroked in its blue) has a
// vertical segment away from its ends: two consecutive points "x y1 L x y2" with y1 != y2.
bool hasVerticalStroke(const std::string& svg) {
    const auto style = svg.find("stroke:rgb(20%,40%,80%)");
    if (style == std::string::npos) {
        return false;
    }
    const auto from = svg.find("d=\"", style) + 3;
    const std::string d = svg.substr(from, svg.find('"', from) - from);
    // The path's commands: "M x y" then "L x y" ..., read as they stand.
    std::vector<std::array<double, 2>> points;
    std::istringstream in(d);
    std::string command;
    double x = 0.0;
    double y = 0.0;
    while (in >> command >> x >> y) {
        if (command == "M" || command == "L") {
            points.push_back({x, y});
        }
    }
    for (std::size_t i = 1; i + 2 < points.size(); ++i) {
        if (points[i][0] == points[i + 1][0] && points[i][1] != points[i + 1][1]) {
            return true;
        }
    }
    return false;
}

// A shear's listing holds its section once per limit, at the section's own abscissa, left limit
// first, and no other position near it: in text, CSV and JSON, in metres and in millimetres.
TEST(InfluenceCommand, ListsBothLimitsOfAShearAtItsSection) {
    const kelvo::beamfile::BeamFile metres = kelvo::beamfile::readBeamFile(kBridge.string());
    for (const auto& [file, name, at] :
         {std::tuple{metres, "shear-left:2@5", 35.0},
          std::tuple{inMillimetres(metres), "shear-left:2@5000", 35000.0}}) {
        const kelvo::cli::InfluenceLine line = kelvo::cli::influenceLine(file, name, 0.0);
        const nlohmann::json json = nlohmann::json::parse(kelvo::cli::influenceJson(line));
        const std::vector<double> positions = json["positions"];
        const std::vector<double> values = json["values"];
        const std::vector<std::string> sides = json["sides"];
        const auto first = std::find(positions.begin(), positions.end(), at);
        ASSERT_NE(first, positions.end()) << name;
        const auto i = static_cast<std::size_t>(first - positions.begin());
        ASSERT_LT(i + 2, positions.size());
        EXPECT_EQ(positions[i + 1], at) << name;
        EXPECT_EQ(sides[i], "left") << name;
        EXPECT_EQ(sides[i + 1], "right") << name;
        EXPECT_NEAR(values[i] - values[i + 1], -1.0, 1e-12) << name;
        // Its neighbours are the grid's (every 0.15 m, the shortest span / 200: 34.95 and 35.1),
        // not points a fixed offset beside it.
        const double step = 0.15 * at / 35.0;
        EXPECT_GT(at - positions[i - 1], 0.25 * step) << name;
        EXPECT_GT(positions[i + 2] - at, 0.25 * step) << name;
        EXPECT_EQ(std::count(sides.begin(), sides.end(), "at"), positions.size() - 2) << name;

        // CSV rows "35,<left limit>,left" then "35,<right limit>,right".
        const std::string csv = kelvo::cli::influenceCsv(line);
        const std::string where = std::to_string(static_cast<long>(at));
        const auto row = csv.find("\n" + where + ",");
        ASSERT_NE(row, std::string::npos) << name;
        const auto second = csv.find('\n', row + 1);
        const auto third = csv.find('\n', second + 1);
        ASSERT_NE(third, std::string::npos) << name;
        const std::string leftRow = csv.substr(row + 1, second - row - 1);
        const std::string rightRow = csv.substr(second + 1, third - second - 1);
        EXPECT_EQ(leftRow.substr(leftRow.rfind(',')), ",left") << name;
        EXPECT_EQ(rightRow.substr(rightRow.rfind(',')), ",right") << name;
        EXPECT_EQ(rightRow.rfind(where + ",", 0), 0u) << name;
        const std::string text = kelvo::cli::influenceText(line);
        EXPECT_NE(
            text.find("force coming from the left\n" + std::string(18 - where.size(), ' ') + where),
            std::string::npos)
            << name;
    }
    // The drawing joins the two limits by a vertical stroke (two consecutive points of one
    // abscissa inside the beam); a moment's line, which only kinks, has none.
    EXPECT_TRUE(hasVerticalStroke(
        kelvo::cli::influenceSvg(kelvo::cli::influenceLine(metres, "shear-left:2@5", 0.0))));
    EXPECT_FALSE(hasVerticalStroke(
        kelvo::cli::influenceSvg(kelvo::cli::influenceLine(metres, "moment-left:2@5", 0.0))));
    // The two listings are the same numbers: shears per unit force need no unit.
    const kelvo::cli::InfluenceLine m = kelvo::cli::influenceLine(metres, "shear-left:2@5", 0.0);
    const kelvo::cli::InfluenceLine mm =
        kelvo::cli::influenceLine(inMillimetres(metres), "shear-left:2@5000", 0.0);
    ASSERT_EQ(m.points.size(), mm.points.size());
    for (std::size_t i = 0; i < m.points.size(); ++i) {
        EXPECT_NEAR(mm.points[i].position, 1000.0 * m.points[i].position,
                    1e-12 * mm.points[i].position);
        EXPECT_NEAR(mm.points[i].value, m.points[i].value, 1e-12);
    }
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
