// The bundled beams as cases of a test: every beam file under examples/ (subfolders included),
// and each load model of examples/vehicles as the only traffic of the bridge of examples/traffic.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "programs/command_run.h"

namespace kelvo::testbeams {

namespace fs = std::filesystem;

struct BeamCase {
    std::string name;
    std::string text;  // the beam file
};

inline void PrintTo(const BeamCase& c, std::ostream* os) {
    *os << c.name;
}

// A test's name from a path or a title: letters and digits, the rest '_'.
inline std::string caseName(const std::string& s) {
    std::string name = s;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

// In the order of their paths; a load model's case is named after its file, "_on_the_bridge".
inline std::vector<BeamCase> exampleBeams(const fs::path& examples) {
    using Json = nlohmann::ordered_json;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(examples)) {
        if (entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    const Json bridge =
        Json::parse(testcommand::readText(examples / "traffic/bridge_deck_traffic.json"));
    std::vector<BeamCase> cases;
    for (const fs::path& file : files) {
        const std::string text = testcommand::readText(file);
        const Json json = Json::parse(text);
        const std::string name = caseName(fs::relative(file, examples).replace_extension());
        if (json.contains("spans")) {
            cases.push_back({name, text});
        } else {
            Json beam = bridge;
            beam["traffic"]["models"] = Json::array({json});
            cases.push_back({name + "_on_the_bridge", beam.dump()});
        }
    }
    return cases;
}

}  // namespace kelvo::testbeams
