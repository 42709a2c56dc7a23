/*
 * Converts the traffic part of a beam file from JSON to the Traffic structure and back. Reading
 * descends from the traffic object to its models, vehicles and spacings, handing down the path of
 * each value so that an InputError names the exact field. At each object the kind is checked
 * first, then unknown keys, then the members are read. An optional member that is absent leaves
 * the structure's own default in place, and the writer leaves out several members that are empty
 * or unset. Apart from kinds, keys and required members, the one rule checked here is that there
 * is at least one model.
 */
#include "beamfile/traffic_file.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::beamfile {
namespace {

using Json = nlohmann::ordered_json;

std::string typeOf(const Json& value) {
    const std::string type = value.type_name();
    return type == "array" || type == "object" ? "an " + type : "a " + type;
}

// Hands back the same reference, so a check can wrap the lookup in one expression. The result
// lives only as long as the document it came from.
const Json& objectAt(const Json& value, const std::string& path) {
    if (!value.is_object()) {
        throw InputError(path, "expected an object, got " + typeOf(value));
    }
    return value;
}

const Json& arrayAt(const Json& value, const std::string& path) {
    if (!value.is_array()) {
        throw InputError(path, "expected an array, got " + typeOf(value));
    }
    return value;
}

// Integers and fractions both pass and become a double; a number written as a string does not.
double numberAt(const Json& value, const std::string& path) {
    if (!value.is_number()) {
        throw InputError(path, "expected a number, got " + typeOf(value));
    }
    return value.get<double>();
}

std::string textAt(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        throw InputError(path, "expected a string, got " + typeOf(value));
    }
    return value.get<std::string>();
}

// Stops at the first unknown member in file order. The message lists the known names in the order
// the caller gives them: "form" in the stretch gives the field traffic.stretch.form and "known
// here: from, to".
void knownKeys(const Json& object,
               const std::string& path,
               std::initializer_list<std::string_view> known) {
    for (const auto& item : object.items()) {
        bool found = false;
        std::string list;
        for (std::string_view key : known) {
            found = found || item.key() == key;
            list += list.empty() ? "" : ", ";
            list += key;
        }
        if (!found) {
            throw InputError(path + "." + item.key(), "unknown field (known here: " + list + ")");
        }
    }
}

// Only an absent key is "missing". A key given as null is found, and is then refused by the
// caller's check of its kind.
const Json& required(const Json& object, const std::string& path, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        throw InputError(path + "." + key, "missing");
    }
    return *found;
}

std::string element(const std::string& path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

AxleSpacing readSpacing(const Json& value, const std::string& path) {
    // A bare number is the short form of a spacing that does not vary.
    if (value.is_number()) {
        return AxleSpacing::fixed(value.get<double>());
    }
    if (!value.is_object()) {
        throw InputError(path,
                         "expected a number or a range {min, max, step}, got " + typeOf(value));
    }
    knownKeys(value, path, {"min", "max", "step"});
    AxleSpacing spacing;
    spacing.min = numberAt(required(value, path, "min"), path + ".min");
    spacing.max = numberAt(required(value, path, "max"), path + ".max");
    // The lookup by [] on a const object requires the key to exist, so contains() must come first,
    // here and at the other optional members. Without a step the field stays unset, which the
    // writer can tell from a given one.
    if (value.contains("step")) {
        spacing.step = numberAt(value["step"], path + ".step");
    }
    return spacing;
}

// Axles must be present, though the array may be empty; name and spacings may be left out. Both
// arrays keep the order of the file.
Vehicle readVehicle(const Json& value, const std::string& path) {
    objectAt(value, path);
    knownKeys(value, path, {"name", "axles", "spacings"});
    Vehicle vehicle;
    if (value.contains("name")) {
        vehicle.name = textAt(value["name"], path + ".name");
    }
    const Json& axles = arrayAt(required(value, path, "axles"), path + ".axles");
    for (std::size_t i = 0; i < axles.size(); ++i) {
        vehicle.axles.push_back(numberAt(axles[i], element(path + ".axles", i)));
    }
    if (value.contains("spacings")) {
        const Json& spacings = arrayAt(value["spacings"], path + ".spacings");
        for (std::size_t i = 0; i < spacings.size(); ++i) {
            vehicle.spacings.push_back(readSpacing(spacings[i], element(path + ".spacings", i)));
        }
    }
    return vehicle;
}

// The reverse of readSpacing. Equal bounds collapse to a number only when no step is set, since
// the short form has no place for one: 6 to 6 becomes 6, while 6 to 6 with step 1 stays a range.
Json spacingJson(const AxleSpacing& spacing) {
    if (spacing.min == spacing.max && !spacing.step) {
        return spacing.min;
    }
    Json range = {{"min", spacing.min}, {"max", spacing.max}};
    if (spacing.step) {
        range["step"] = *spacing.step;
    }
    return range;
}

}  // namespace

// The caller supplies the path, such as traffic.models[0], which prefixes the fields in messages.
// No member is required, so an empty object gives a model with its defaults.
LoadModel readLoadModel(const Json& value, const std::string& path) {
    objectAt(value, path);
    knownKeys(value, path, {"name", "vehicle", "lane"});
    LoadModel model;
    if (value.contains("name")) {
        model.name = textAt(value["name"], path + ".name");
    }
    if (value.contains("vehicle")) {
        model.vehicle = readVehicle(value["vehicle"], path + ".vehicle");
    }
    if (value.contains("lane")) {
        model.lane = numberAt(value["lane"], path + ".lane");
    }
    return model;
}

Traffic readTraffic(const Json& value) {
    const std::string path = "traffic";
    objectAt(value, path);
    knownKeys(value, path, {"action", "step", "stretch", "models"});
    Traffic traffic;
    if (value.contains("action")) {
        traffic.action = textAt(value["action"], path + ".action");
    }
    if (value.contains("step")) {
        traffic.step = numberAt(value["step"], path + ".step");
    }
    if (value.contains("stretch")) {
        const Json& stretch = objectAt(value["stretch"], path + ".stretch");
        knownKeys(stretch, path + ".stretch", {"from", "to"});
        // A stretch needs both ends. Braced values are evaluated from left to right, so if both
        // are absent the message names "from".
        traffic.stretch =
            Stretch{numberAt(required(stretch, path + ".stretch", "from"), path + ".stretch.from"),
                    numberAt(required(stretch, path + ".stretch", "to"), path + ".stretch.to")};
    }
    const Json& models = arrayAt(required(value, path, "models"), path + ".models");
    for (std::size_t i = 0; i < models.size(); ++i) {
        traffic.models.push_back(readLoadModel(models[i], element(path + ".models", i)));
    }
    // An empty array passes the checks above, so the count is tested once the models are read.
    checkModelCount(traffic);
    return traffic;
}

// Works on the structure rather than on JSON, so a Traffic that was not read from a file can be
// held to the same rule.
void checkModelCount(const Traffic& traffic) {
    if (traffic.models.empty()) {
        throw InputError("traffic.models",
                         "a traffic has at least one load model (a beam without traffic leaves "
                         "out the traffic field)");
    }
}

// The JSON type keeps insertion order, so the order of the assignments is the order of the members
// in the text. The model count is not checked here.
Json trafficJson(const Traffic& traffic) {
    Json out = Json::object();
    if (!traffic.action.empty()) {
        out["action"] = traffic.action;
    }
    if (traffic.step) {
        out["step"] = *traffic.step;
    }
    if (traffic.stretch) {
        out["stretch"] = {{"from", traffic.stretch->from}, {"to", traffic.stretch->to}};
    }
    // Starting from an explicit array makes a list without entries come out as [] and not as null,
    // which arrayAt would refuse; the spacings below are built the same way.
    Json models = Json::array();
    for (const LoadModel& model : traffic.models) {
        Json m = Json::object();
        if (!model.name.empty()) {
            m["name"] = model.name;
        }
        if (model.vehicle) {
            Json v = Json::object();
            if (!model.vehicle->name.empty()) {
                v["name"] = model.vehicle->name;
            }
            // Axles and spacings are written even when empty, unlike the names: the reader
            // requires the axles.
            v["axles"] = model.vehicle->axles;
            Json spacings = Json::array();
            std::transform(model.vehicle->spacings.begin(), model.vehicle->spacings.end(),
                           std::back_inserter(spacings), spacingJson);
            v["spacings"] = spacings;
            m["vehicle"] = v;
        }
        // A lane of zero is left out, and so is negative zero, which compares equal to it.
        if (model.lane != 0.0) {
            m["lane"] = model.lane;
        }
        models.push_back(m);
    }
    out["models"] = models;
    return out;
}

}  // namespace kelvo::beamfile
