// The traffic field of beam files: the bundled load models and the bridge that uses them, the
// round trip through the writer, the traffic factor, and the refusals with their fields.
#include "beamfile/traffic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "beamfile/beam_file.h"
#include "beamfile/beam_writer.h"
#include "kelvo/kelvo.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Reads the example files from the source tree and plays the reader and the writer against each
// other: JSON becomes a model, the model becomes JSON again, and the two ends are compared. The
// refusal cases instead place a fragment of traffic JSON in a small valid beam and check the start
// of the exception's message. The tests share only this path and the helpers, so they can run in
// any order.
const fs::path kExamples = fs::path(KELVO_SOURCE_DIR) / "examples";

Json readJson(const fs::path& path) {
    std::ifstream in(path);
    return Json::parse(in);
}

// Compares the models by the JSON written for them, each as the only model of a Traffic whose
// other fields are the same on both sides. A difference that the writer leaves out would not show.
bool sameModel(const kelvo::LoadModel& a, const kelvo::LoadModel& b) {
    return kelvo::beamfile::trafficJson({{a}, {}, {}}) ==
           kelvo::beamfile::trafficJson({{b}, {}, {}});
}

// The bridge example carries the bundled load models as they are, and its traffic reaches the
// envelopes of the analysis.
TEST(TrafficFiles, TheBridgeExampleUsesTheBundledVehicles) {
    const kelvo::beamfile::BeamFile file = kelvo::beamfile::readBeamFile(
        (kExamples / "traffic" / "bridge_deck_traffic.json").string());
    const kelvo::Traffic& traffic = file.beam.traffic;
    ASSERT_EQ(traffic.models.size(), 3u);
    std::size_t k = 0;
    for (const char* name : {"design_truck.json", "design_tandem.json", "heavy_tandem.json"}) {
        const kelvo::LoadModel bundled =
            kelvo::beamfile::readLoadModel(readJson(kExamples / "vehicles" / name), name);
        // The models must stand in the file in the order of the names above. EXPECT_TRUE evaluates
        // its argument once, so k moves on by one model a turn.
        EXPECT_TRUE(sameModel(traffic.models[k++], bundled)) << name;
    }
    const kelvo::Vehicle& truck = *traffic.models[0].vehicle;
    EXPECT_EQ(truck.axles, (std::vector<double>{35.0, 145.0, 145.0}));
    EXPECT_EQ(truck.spacings[1].max, 9.0);
    EXPECT_EQ(truck.spacings[1].step, 0.1);
    EXPECT_EQ(file.factors[0].factors.traffic, 1.35);
    // A set of factors without a traffic factor keeps it unset, which is distinct from any number.
    EXPECT_FALSE(file.factors[1].factors.traffic.has_value());
    // The writer writes the traffic and the traffic factor, and reading it back gives the file.
    const std::string written = kelvo::beamfile::beamFileText(file);
    const kelvo::beamfile::BeamFile reread =
        kelvo::beamfile::parseBeamFile(written, "written.json");
    EXPECT_TRUE(reread == file);
    EXPECT_EQ(reread.factors[0].factors.traffic, 1.35);
    kelvo::beamfile::BeamFile other = file;
    other.beam.traffic.models[1].lane = 9.4;
    // Shows that the equality used above looks into the traffic: a changed lane load alone must
    // make the files differ.
    EXPECT_FALSE(other == file);
    const kelvo::Model model(file.beam);
    const kelvo::Envelopes e = model.envelopes(4);
    // With 4 intervals, section 2 is the middle of the span. Traffic must raise the moment there
    // and lower it over the support checked next.
    EXPECT_GT(e.spans[1].sections[2].momentRight.positiveTraffic, 0.0);
    EXPECT_LT(e.supports[1].moment.negativeTraffic, 0.0);
}

TEST(TrafficFiles, TheWriterWritesWhatTheReaderReads) {
    kelvo::Traffic traffic;
    traffic.step = 0.25;
    traffic.stretch = kelvo::Stretch{2.0, 18.5};
    // The three models cover a vehicle with a lane load, a lane load alone, and a vehicle alone
    // with empty names and a single axle, which needs no spacings.
    traffic.models = {
        {"truck",
         kelvo::Vehicle{"t",
                        {35.0, 145.0, 145.0},
                        {kelvo::AxleSpacing::fixed(4.3), kelvo::AxleSpacing::range(4.3, 9.0, 0.1)}},
         9.3},
        {"lane", std::nullopt, 27.0},
        {"", kelvo::Vehicle{"", {10.0}, {}}, 0.0}};
    const Json written = kelvo::beamfile::trafficJson(traffic);
    const kelvo::Traffic read = kelvo::beamfile::readTraffic(written);
    EXPECT_EQ(kelvo::beamfile::trafficJson(read), written);
    // A field dropped by the writer would be absent from both JSON values and pass the comparison
    // above, so some fields are also checked directly.
    EXPECT_EQ(read.step, 0.25);
    EXPECT_EQ(read.stretch->to, 18.5);
    EXPECT_FALSE(read.models[1].vehicle.has_value());
}

struct FileRefusal {
    const char* name;
    const char* traffic;
    const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name for the
// parameter.
void PrintTo(const FileRefusal& r, std::ostream* os) {
    *os << r.name;
}

class TrafficFileRefusals : public ::testing::TestWithParam<FileRefusal> {};

// Each refusal names the file, the field and the rule, the format's and the model's alike.
TEST_P(TrafficFileRefusals, NameTheFieldAndTheRule) {
    // The beam around the fragment is valid, so only the traffic can be refused. Its length of 10
    // is what puts a stretch ending at 12 off the beam.
    const std::string text =
        std::string(R"({"spans": [{"length": 10, "E": 1, "I": 1}], "traffic": )") +
        GetParam().traffic + "}";
    try {
        (void)kelvo::beamfile::parseBeamFile(text, "deck.json");
        // Reached only when the parser throws nothing; an exception of another type is not caught
        // here and fails the test too.
        FAIL() << "accepted";
    } catch (const kelvo::beamfile::FileError& e) {
        // rfind with position 0 can match only at the start, so a result of 0 means that the
        // message begins with the expected text. Whatever follows it is left open.
        EXPECT_EQ(std::string(e.what()).rfind(std::string("deck.json: ") + GetParam().message, 0),
                  0u)
            << e.what();
    }
}

// The cases cover both JSON of the wrong shape and well-formed values that break a rule, such as a
// range from 9 down to 4.3. The names become parts of test names, so they must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    TrafficFileRefusals,
    ::testing::Values(
        FileRefusal{"NotAnObject", "[]", "traffic: expected an object, got an array"},
        FileRefusal{"NoModels", "{}", "traffic.models: missing"},
        FileRefusal{"UnknownField", R"({"models": [], "speed": 3})",
                    "traffic.speed: unknown field"},
        FileRefusal{"AxleNotANumber", R"({"models": [{"vehicle": {"axles": [1, "2"]}}]})",
                    "traffic.models[0].vehicle.axles[1]: expected a number, got a string"},
        FileRefusal{"SpacingNotARange", R"({"models": [{"vehicle": {"axles": [1, 2],
                    "spacings": [[4.3]]}}]})",
                    "traffic.models[0].vehicle.spacings[0]: expected a number or a range"},
        FileRefusal{"EmptyRange", R"({"models": [{"vehicle": {"axles": [1, 2],
                    "spacings": [{"min": 9, "max": 4.3}]}}]})",
                    "traffic.models[0].vehicle.spacings[0]: a spacing range is not empty"},
        FileRefusal{"NoAxles", R"({"models": [{"vehicle": {"axles": []}}]})",
                    "traffic.models[0].vehicle.axles: a vehicle has at least one axle"},
        FileRefusal{"ZeroStep", R"({"step": 0, "models": [{"lane": 9.3}]})",
                    "traffic.step: a step is finite and positive"},
        FileRefusal{"StretchOffTheBeam", R"({"stretch": {"from": 2, "to": 12},
                    "models": [{"lane": 9.3}]})",
                    "traffic.stretch.to: the stretch ends on the beam"}),
    [](const auto& p) { return p.param.name; });

}  // namespace
