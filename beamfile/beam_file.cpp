#include "beamfile/beam_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

namespace kelvo::beamfile {
namespace {

using Json = nlohmann::ordered_json;

// A broken rule at a JSON path.
struct RuleError {
    std::string path;
    std::string rule;
};

[[noreturn]] void fail(const std::string& path, const std::string& rule) {
    throw RuleError{path, rule};
}

std::string number(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string describe(const Json& value) {
    if (value.is_number()) {
        return "the number " + value.dump();
    }
    if (value.is_string()) {
        return "the string " + value.dump();
    }
    const std::string type = value.type_name();
    if (type == "null") {
        return "null";
    }
    return (type == "array" || type == "object" ? "an " : "a ") + type;
}

const Json& requireObject(const Json& value, const std::string& path) {
    if (!value.is_object()) {
        fail(path, "expected an object, got " + describe(value));
    }
    return value;
}

const Json& requireArray(const Json& value, const std::string& path) {
    if (!value.is_array()) {
        fail(path, "expected an array, got " + describe(value));
    }
    return value;
}

// Every key of an object must be one of `known`.
void checkKeys(const Json& object,
               const std::string& path,
               std::initializer_list<std::string_view> known) {
    for (const auto& item : object.items()) {
        bool found = false;
        for (std::string_view key : known) {
            found = found || item.key() == key;
        }
        if (!found) {
            std::string list;
            for (std::string_view key : known) {
                list += list.empty() ? "" : ", ";
                list += key;
            }
            fail(path.empty() ? item.key() : path + "." + item.key(),
                 "unknown field (known here: " + list + ")");
        }
    }
}

std::string join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}

const Json& member(const Json& object, const std::string& path, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        fail(join(path, key), "missing");
    }
    return *found;
}

double numberOf(const Json& value, const std::string& path) {
    if (!value.is_number()) {
        fail(path, "expected a number, got " + describe(value));
    }
    return value.get<double>();
}

// A whole number: an integer, or a number with an integral value, that fits an int.
int wholeOf(const Json& value, const std::string& path) {
    const double v = numberOf(value, path);
    if (!(v >= -1e9 && v <= 1e9) || std::trunc(v) != v) {
        fail(path, number(v) + " is not a whole number");
    }
    return static_cast<int>(v);
}

std::string stringOf(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        fail(path, "expected a string, got " + describe(value));
    }
    return value.get<std::string>();
}

double flexibilityObject(const Json& value, const std::string& path) {
    requireObject(value, path);
    checkKeys(value, path, {"flexibility"});
    return numberOf(member(value, path, "flexibility"), path + ".flexibility");
}

double endOf(const Json& value, const std::string& path) {
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (name == "fixed") {
            return kFixedFlexibility;
        }
        if (name == "pinned") {
            return kPinnedFlexibility;
        }
        fail(path, "\"" + name + "\" is not \"fixed\", \"pinned\" or {\"flexibility\": e}");
    }
    if (!value.is_object()) {
        fail(path,
             "expected \"fixed\", \"pinned\" or {\"flexibility\": e}, got " + describe(value));
    }
    return flexibilityObject(value, path);
}

Units readUnits(const Json& value) {
    requireObject(value, "units");
    checkKeys(value, "units", {"length", "force"});
    Units units;
    if (value.contains("length")) {
        units.length = stringOf(value["length"], "units.length");
    }
    if (value.contains("force")) {
        units.force = stringOf(value["force"], "units.force");
    }
    return units;
}

Span readSpan(const Json& value, const std::string& path) {
    requireObject(value, path);
    checkKeys(value, path, {"length", "E", "I"});
    return {numberOf(member(value, path, "length"), path + ".length"),
            numberOf(member(value, path, "E"), path + ".E"),
            numberOf(member(value, path, "I"), path + ".I")};
}

Category categoryOf(const Json& load, const std::string& path) {
    const auto found = load.find("category");
    if (found == load.end()) {
        return Category::permanent;
    }
    const std::string name = stringOf(*found, path + ".category");
    if (name == "permanent") {
        return Category::permanent;
    }
    if (name == "variable") {
        return Category::variable;
    }
    fail(path + ".category", "\"" + name + "\" is not \"permanent\" or \"variable\"");
}

int spanOf(const Json& load, const std::string& path, bool everySpanAllowed) {
    const Json& span = member(load, path, "span");
    if (span.is_string()) {
        if (span.get<std::string>() != "all") {
            fail(path + ".span", describe(span) + " is not a span number or \"all\"");
        }
        if (!everySpanAllowed) {
            fail(path + ".span", "only a uniform load may act on \"all\" spans");
        }
        return kEverySpan;
    }
    const int s = wholeOf(span, path + ".span");
    if (s == kEverySpan) {
        fail(path + ".span", "spans are numbered from 1 (write \"all\" for every span)");
    }
    return s;
}

Load readLoad(const Json& value, const std::string& path) {
    requireObject(value, path);
    const std::string kind = stringOf(member(value, path, "kind"), path + ".kind");
    Load load;
    auto num = [&](const char* key) {
        return numberOf(member(value, path, key), path + "." + key);
    };
    if (kind == "uniform") {
        checkKeys(value, path, {"kind", "span", "value", "category", "group"});
        load = Load::uniform(spanOf(value, path, true), num("value"));
    } else if (kind == "point") {
        checkKeys(value, path, {"kind", "span", "value", "position", "category", "group"});
        load = Load::point(spanOf(value, path, false), num("value"), num("position"));
    } else if (kind == "couple") {
        checkKeys(value, path, {"kind", "span", "value", "position", "category", "group"});
        load = Load::couple(spanOf(value, path, false), num("value"), num("position"));
    } else if (kind == "linear") {
        checkKeys(value, path,
                  {"kind", "span", "start", "end", "position", "length", "category", "group"});
        load = Load::linear(spanOf(value, path, false), num("start"), num("end"), num("position"),
                            num("length"));
    } else if (kind == "settlement") {
        checkKeys(value, path, {"kind", "support", "value", "category", "group"});
        load = Load::settlement(wholeOf(member(value, path, "support"), path + ".support"),
                                num("value"));
    } else {
        fail(path + ".kind",
             "\"" + kind + "\" is not uniform, point, couple, linear or settlement");
    }
    load.category = categoryOf(value, path);
    if (const auto group = value.find("group"); group != value.end()) {
        load.group = stringOf(*group, path + ".group");
        if (load.group.empty()) {
            fail(path + ".group", "a group needs a name");
        }
    }
    return load;
}

Hinges readHinges(const Json& value) {
    requireObject(value, "hinges");
    checkKeys(value, "hinges", {"mode", "coefficients"});
    Hinges hinges;
    const std::string mode = stringOf(member(value, "hinges", "mode"), "hinges.mode");
    if (mode == "none") {
        hinges.mode = HingeMode::none;
    } else if (mode == "redistribution") {
        hinges.mode = HingeMode::redistribution;
    } else if (mode == "capacity") {
        hinges.mode = HingeMode::capacity;
    } else {
        fail("hinges.mode", "\"" + mode + "\" is not \"none\", \"redistribution\" or \"capacity\"");
    }
    if (const auto found = value.find("coefficients"); found != value.end()) {
        requireArray(*found, "hinges.coefficients");
        for (std::size_t i = 0; i < found->size(); ++i) {
            hinges.coefficients.push_back(
                numberOf((*found)[i], "hinges.coefficients[" + std::to_string(i) + "]"));
        }
    } else if (hinges.mode != HingeMode::none) {
        fail("hinges.coefficients", "missing (one per support 0 to n)");
    }
    if (hinges.mode == HingeMode::none) {
        hinges.coefficients.clear();
    }
    return hinges;
}

PartialFactors readFactors(const Json& value, const std::string& path) {
    requireObject(value, path);
    checkKeys(value, path, {"permanentUnfavourable", "permanentFavourable", "variable"});
    PartialFactors factors;
    factors.permanentUnfavourable =
        numberOf(member(value, path, "permanentUnfavourable"), path + ".permanentUnfavourable");
    factors.permanentFavourable =
        numberOf(member(value, path, "permanentFavourable"), path + ".permanentFavourable");
    factors.variable = numberOf(member(value, path, "variable"), path + ".variable");
    for (const auto& [key, factor] :
         {std::pair{"permanentUnfavourable", factors.permanentUnfavourable},
          std::pair{"permanentFavourable", factors.permanentFavourable},
          std::pair{"variable", factors.variable}}) {
        if (!std::isfinite(factor) || factor < 0.0) {
            fail(path + "." + key, number(factor) + " is not a finite factor of 0 or more");
        }
    }
    return factors;
}

BeamFile readDocument(const Json& document) {
    if (!document.is_object()) {
        fail("", "a beam file holds one JSON object, got " + describe(document));
    }
    checkKeys(
        document, "",
        {"title", "units", "spans", "supports", "ends", "loads", "hinges", "sections", "factors"});
    BeamFile file;
    if (document.contains("title")) {
        file.title = stringOf(document["title"], "title");
    }
    if (document.contains("units")) {
        file.units = readUnits(document["units"]);
    }
    const Json& spans = requireArray(member(document, "", "spans"), "spans");
    for (std::size_t i = 0; i < spans.size() && i <= static_cast<std::size_t>(kMaxBeamSpans); ++i) {
        file.beam.spans.push_back(readSpan(spans[i], "spans[" + std::to_string(i) + "]"));
    }
    if (spans.size() > static_cast<std::size_t>(kMaxBeamSpans)) {
        fail("spans", "a beam has 1 to 10 spans, got " + std::to_string(spans.size()));
    }
    if (document.contains("supports")) {
        const Json& supports = requireArray(document["supports"], "supports");
        for (std::size_t i = 0; i < supports.size(); ++i) {
            file.beam.supports.push_back(
                flexibilityObject(supports[i], "supports[" + std::to_string(i) + "]"));
        }
    }
    if (document.contains("ends")) {
        const Json& ends = requireObject(document["ends"], "ends");
        checkKeys(ends, "ends", {"left", "right"});
        if (ends.contains("left")) {
            file.beam.ends.left = endOf(ends["left"], "ends.left");
        }
        if (ends.contains("right")) {
            file.beam.ends.right = endOf(ends["right"], "ends.right");
        }
    }
    if (document.contains("loads")) {
        const Json& loads = requireArray(document["loads"], "loads");
        if (loads.size() > static_cast<std::size_t>(kMaxBeamLoads)) {
            fail("loads", "a beam carries at most 50 loads, got " + std::to_string(loads.size()));
        }
        for (std::size_t i = 0; i < loads.size(); ++i) {
            file.beam.loads.push_back(readLoad(loads[i], "loads[" + std::to_string(i) + "]"));
        }
    }
    if (document.contains("hinges")) {
        file.hinges = readHinges(document["hinges"]);
    }
    if (document.contains("sections")) {
        file.sections = wholeOf(document["sections"], "sections");
    }
    if (document.contains("factors")) {
        const Json& sets = requireObject(document["factors"], "factors");
        for (const auto& item : sets.items()) {
            file.factors.push_back(
                {item.key(), readFactors(item.value(), "factors." + item.key())});
        }
    }
    return file;
}

// Line and column (from 1) of a byte offset of the text.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The reason of a parse error without the library's prefix and position.
std::string parseReason(const std::string& what) {
    const auto column = what.find("column ");
    if (column == std::string::npos) {
        // "[json.exception.out_of_range.406] number overflow ...": drop the bracketed name.
        const auto bracket = what.find("] ");
        return bracket == std::string::npos ? what : what.substr(bracket + 2);
    }
    const auto colon = what.find(": ", column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

FileError::FileError(const std::string& source, const std::string& item, const std::string& rule)
    : std::runtime_error((source.empty() ? "" : source + ": ") + (item.empty() ? "" : item + ": ") +
                         rule),
      source_(source),
      item_(item),
      rule_(rule) {}

std::string endName(double flexibility) {
    if (flexibility == kFixedFlexibility) {
        return "fixed";
    }
    if (flexibility == kPinnedFlexibility) {
        return "pinned";
    }
    return "flexibility " + number(flexibility);
}

BeamFile parseBeamFile(std::string_view text, const std::string& name) {
    if (text.size() > kMaxFileBytes) {
        throw FileError(name, "", "the file is larger than 1 MiB; a beam file is a few kilobytes");
    }
    Json document;
    try {
        document = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& error) {
        // byte is the count of characters read, the offending one included.
        const std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
        const auto [line, column] = lineAndColumn(text, offset);
        throw FileError(name + ":" + std::to_string(line) + ":" + std::to_string(column), "",
                        parseReason(error.what()));
    } catch (const Json::exception& error) {
        // A number beyond the range of a double: the library names it but not its place.
        throw FileError(name, "", parseReason(error.what()));
    }
    try {
        BeamFile file = readDocument(document);
        // The rules of the C++ interface: the beam, then the hinge setting and the sections.
        const Model model(file.beam);
        static_cast<void>(model.hingeCoefficients(file.hinges));
        if (file.sections < 1 || file.sections > kMaxSections) {
            fail("sections", std::to_string(file.sections) + " is outside 1 to 12");
        }
        return file;
    } catch (const RuleError& error) {
        throw FileError(name, error.path, error.rule);
    } catch (const InputError& error) {
        throw FileError(name, error.item(), error.rule());
    }
}

BeamFile readBeamFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw FileError("", "", "cannot open beam file " + path + ": " + std::strerror(errno));
    }
    std::string text;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes) {
            break;
        }
    }
    if (in.bad()) {
        throw FileError("", "", "cannot read beam file " + path + ": " + std::strerror(errno));
    }
    return parseBeamFile(text, path);
}

}  // namespace kelvo::beamfile
