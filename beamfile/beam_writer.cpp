/*
 * Turns a BeamFile into JSON text. beamFileText collects the top-level fields as ready text and
 * joins them at the end, while the helpers before it each return the text of one value or one
 * list. The helpers that format the file's values are handed the path of that value, such as
 * loads[3].position, and throw InputError with it when the value has no form in the file, so a
 * failure returns no partial text. No state is kept between calls. Only what cannot be written is
 * refused; ranges and rules between fields are left to the reader and to checkFields.
 */
#include "beamfile/beam_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "beamfile/document.h"
#include "beamfile/text.h"
#include "beamfile/traffic_file.h"

namespace kelvo::beamfile {
namespace {

// std::to_chars without a precision gives the shortest digits that parse back to the same double,
// whatever the locale: 0.1 becomes 0.1 and 5.0 becomes 5. BeamFile's comparison needs this, as it
// compares the doubles exactly.
std::string numberText(double value, const std::string& path) {
    // JSON has no literal for infinity or NaN, so these must stop here.
    if (!std::isfinite(value)) {
        throw InputError(path, "not a finite number, which a beam file cannot hold");
    }
    if (value == 0.0 && std::signbit(value)) {
        return "-0.0";  // "-0" would read back as the integer 0
    }
    // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so 32
    // bytes are enough. to_chars writes no terminating null, hence the string is built from the
    // end pointer.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// A JSON string. The reader refuses control characters; they are escaped here all the same, so
// that the text is JSON whatever it holds.
std::string stringText(const std::string& text, const std::string& path) {
    // Bytes that are not UTF-8 cannot be escaped in JSON, so of the faults textFault reports only
    // that one is refused here. The test matches the wording of the message, so the two must
    // change together.
    const std::string fault = textFault(text);
    if (fault.find("not UTF-8") != std::string::npos) {
        throw InputError(path, "holds " + fault);
    }
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        } else {
            // Bytes of UTF-8 sequences, 0x80 and above, pass unchanged. The cast in the test
            // before is what brings them here: as a signed char they would be negative and be
            // taken for control characters.
            out += c;
        }
    }
    return out + "\"";
}

// Members of one line: "key": value, ...
class Line {
public:
    // The value must already be JSON text and the key is not escaped, so keys have to be plain
    // literals; names that come from the file go through stringText instead. Adding length 5 and
    // then I 2 gives "length": 5, "I": 2.
    Line& add(const char* key, const std::string& valueText) {
        text_ += (text_.empty() ? "" : ", ") + std::string("\"") + key + "\": " + valueText;
        return *this;
    }
    [[nodiscard]] std::string object() const {
        return "{" + text_ + "}";
    }

private:
    std::string text_;
};

// A list of lines under a key, "[...]" or "{...}", one item a line.
std::string block(const char* key, const std::vector<std::string>& items, bool isObject) {
    // The result has no comma or newline after it, which beamFileText adds when it joins the
    // fields. An empty list stays on one line, as "loads": [].
    std::string out = std::string("  \"") + key + "\": " + (isObject ? "{" : "[");
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i == 0 ? "\n    " : ",\n    ") + items[i];
    }
    out += items.empty() ? "" : "\n  ";
    return out + (isObject ? "}" : "]");
}

std::string endText(double flexibility, const std::string& path) {
    // -0.0 compares equal to 0.0, so the sign is tested as well: a flexibility of -0.0 is written
    // as a number and keeps its sign when read back.
    if (flexibility == kFixedFlexibility && !std::signbit(flexibility)) {
        return "\"fixed\"";
    }
    if (flexibility == kPinnedFlexibility) {
        return "\"pinned\"";
    }
    return Line().add("flexibility", numberText(flexibility, path)).object();
}

// Writes only the fields that belong to the load's kind; a value held in another field, such as a
// position on a uniform load, is dropped. The order of the fields matters beyond looks, since
// checkFields promises to apply its rules in the order of this text.
std::string loadText(const Load& load, const std::string& path) {
    Line line;
    const char* kind = loadKindName(load.kind);
    // A kind outside the enumeration, possible through a cast, has no name to write.
    if (kind == nullptr) {
        throw InputError(path + ".kind", "not one of uniform, point, couple, linear, settlement");
    }
    line.add("kind", stringText(kind, path + ".kind"));
    const auto num = [&](const char* key, double value) {
        line.add(key, numberText(value, path + "." + key));
    };
    // A settlement keeps its support number in the span member. Only a uniform load may turn
    // kEverySpan into "all"; with any other kind the number itself is written, for the reader to
    // judge.
    if (load.kind == LoadKind::settlement) {
        line.add("support", std::to_string(load.span));
    } else if (load.kind == LoadKind::uniform && load.span == kEverySpan) {
        line.add("span", "\"all\"");
    } else {
        line.add("span", std::to_string(load.span));
    }
    if (load.kind == LoadKind::linear) {
        num("start", load.value);
        num("end", load.endValue);
        num("position", load.position);
        num("length", load.length);
    } else {
        num("value", load.value);
        if (load.kind == LoadKind::point || load.kind == LoadKind::couple) {
            num("position", load.position);
        }
    }
    // An empty action or group means that none is given, so the field is left out. The category is
    // written for every load.
    if (!load.action.empty()) {
        line.add("action", stringText(load.action, path + ".action"));
    }
    const char* category = categoryName(load.category);
    if (category == nullptr) {
        throw InputError(path + ".category", "not permanent or variable");
    }
    line.add("category", stringText(category, path + ".category"));
    if (!load.group.empty()) {
        line.add("group", stringText(load.group, path + ".group"));
    }
    return line.object();
}

// An action: its psi when it is variable (and when a permanent one has any but 1, which the
// reader then refuses, as checkFields does).
std::string actionText(const Action& action, const std::string& path) {
    Line line;
    line.add("name", stringText(action.name, path + ".name"));
    const char* kind = categoryName(action.kind);
    if (kind == nullptr) {
        throw InputError(path + ".kind", "not permanent or variable");
    }
    line.add("kind", stringText(kind, path + ".kind"));
    // A permanent action with psi0 1, psi1 0.5 and psi2 1 gets psi1 alone. NaN also differs from
    // 1, so it reaches numberText and is refused there.
    for (const auto& [key, psi] : {std::pair{"psi0", action.psi0}, std::pair{"psi1", action.psi1},
                                   std::pair{"psi2", action.psi2}}) {
        if (action.kind == Category::variable || psi != 1.0) {
            line.add(key, numberText(psi, path + "." + key));
        }
    }
    return line.object();
}

std::string permanentText(const PermanentFactors& factors, const std::string& path) {
    return Line()
        .add("unfavourable", numberText(factors.unfavourable, path + ".unfavourable"))
        .add("favourable", numberText(factors.favourable, path + ".favourable"))
        .object();
}

std::string variableText(const VariableFactor& factor, const std::string& path) {
    Line line;
    line.add("factor", numberText(factor.factor, path + ".factor"));
    // No psi is expressed by leaving the field out, not by writing a name for it.
    if (factor.psi != Psi::none) {
        const char* psi = psiName(factor.psi);
        if (psi == nullptr) {
            throw InputError(path + ".psi", "not psi0, psi1, psi2 or none");
        }
        line.add("psi", stringText(psi, path + ".psi"));
    }
    return line.object();
}

// A combination as the file gives it: fixed factors or a leading rule (both when it holds both,
// which the reader then refuses, as checkFields does).
std::string combinationText(const Combination& combination, const std::string& path) {
    Line line;
    line.add("name", stringText(combination.name, path + ".name"));
    const std::string permanentPath = path + ".permanent";
    Line permanent;
    permanent
        .add("unfavourable",
             numberText(combination.permanent.unfavourable, permanentPath + ".unfavourable"))
        .add("favourable",
             numberText(combination.permanent.favourable, permanentPath + ".favourable"));
    if (!combination.permanentActions.empty()) {
        std::string actions;
        for (const auto& [name, factors] : combination.permanentActions) {
            const std::string field = memberPath(permanentPath + ".actions", name);
            // The action's name is the key here, so it is escaped by stringText and the object is
            // joined by hand rather than with Line, which writes keys as they are.
            actions += (actions.empty() ? "" : ", ") + stringText(name, field) + ": " +
                       permanentText(factors, field);
        }
        permanent.add("actions", "{" + actions + "}");
    }
    line.add("permanent", permanent.object());
    // With neither a leading rule nor factors, an empty "factors": {} is still written, so that
    // the combination shows which form it has. With a leading rule and no factors, only the
    // leading and accompanying parts appear.
    if (!combination.leadingRule || !combination.factors.empty()) {
        std::string factors;
        for (const auto& [name, factor] : combination.factors) {
            const std::string field = memberPath(path + ".factors", name);
            factors += (factors.empty() ? "" : ", ") + stringText(name, field) + ": " +
                       numberText(factor, field);
        }
        line.add("factors", "{" + factors + "}");
    }
    if (combination.leadingRule) {
        line.add("leading", variableText(combination.leading, path + ".leading"));
        line.add("accompanying", variableText(combination.accompanying, path + ".accompanying"));
    }
    return line.object();
}

// The names are written as they stand, in order and with any duplicates; whether they match a
// combination is not looked at here.
std::string envelopeText(const CombinationEnvelope& envelope, const std::string& path) {
    std::string names;
    for (std::size_t i = 0; i < envelope.combinations.size(); ++i) {
        names += (i == 0 ? "" : ", ") +
                 stringText(envelope.combinations[i], elementPath(path + ".combinations", i));
    }
    return Line()
        .add("name", stringText(envelope.name, path + ".name"))
        .add("combinations", "[" + names + "]")
        .object();
}

}  // namespace

// Never returns null, unlike the other name lookups here, so the caller can join the result to a
// string without a test. A value outside the enumeration also gives "none".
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

// Units, supports, actions, traffic, combinations and envelopes are left out when empty; the other
// fields are written even then, as an empty list or string.
std::string beamFileText(const BeamFile& file) {
    std::vector<std::string> fields;
    fields.push_back("  \"title\": " + stringText(file.title, "title"));
    if (!file.units.length.empty() || !file.units.force.empty()) {
        Line units;
        if (!file.units.length.empty()) {
            units.add("length", stringText(file.units.length, "units.length"));
        }
        if (!file.units.force.empty()) {
            units.add("force", stringText(file.units.force, "units.force"));
        }
        fields.push_back("  \"units\": " + units.object());
    }
    // One list serves all the blocks in turn. block copies the items into its own text, so
    // clearing the list before the next use loses nothing.
    std::vector<std::string> items;
    for (std::size_t i = 0; i < file.beam.spans.size(); ++i) {
        const Span& span = file.beam.spans[i];
        const std::string path = elementPath("spans", i);
        items.push_back(Line()
                            .add("length", numberText(span.length, path + ".length"))
                            .add("E", numberText(span.E, path + ".E"))
                            .add("I", numberText(span.I, path + ".I"))
                            .object());
    }
    fields.push_back(block("spans", items, false));
    if (!file.beam.supports.empty()) {
        items.clear();
        for (std::size_t i = 0; i < file.beam.supports.size(); ++i) {
            items.push_back(
                Line()
                    .add("flexibility", numberText(file.beam.supports[i],
                                                   elementPath("supports", i) + ".flexibility"))
                    .object());
        }
        fields.push_back(block("supports", items, false));
    }
    fields.push_back("  \"ends\": " + Line()
                                          .add("left", endText(file.beam.ends.left, "ends.left"))
                                          .add("right", endText(file.beam.ends.right, "ends.right"))
                                          .object());
    if (!file.beam.actions.empty()) {
        items.clear();
        for (std::size_t i = 0; i < file.beam.actions.size(); ++i) {
            items.push_back(actionText(file.beam.actions[i], elementPath("actions", i)));
        }
        fields.push_back(block("actions", items, false));
    }
    items.clear();
    for (std::size_t i = 0; i < file.beam.loads.size(); ++i) {
        items.push_back(loadText(file.beam.loads[i], elementPath("loads", i)));
    }
    fields.push_back(block("loads", items, false));
    if (!file.beam.traffic.empty()) {
        fields.push_back("  \"traffic\": " + trafficJson(file.beam.traffic).dump());
    }
    std::string coefficients;
    for (std::size_t i = 0; i < file.hinges.coefficients.size(); ++i) {
        coefficients += (i == 0 ? "" : ", ") + numberText(file.hinges.coefficients[i],
                                                          elementPath("hinges.coefficients", i));
    }
    fields.push_back("  \"hinges\": " +
                     Line()
                         .add("mode", std::string("\"") + hingeModeName(file.hinges.mode) + "\"")
                         .add("coefficients", "[" + coefficients + "]")
                         .object());
    fields.push_back("  \"sections\": " + std::to_string(file.sections));
    items.clear();
    // Only the leading sets are written, as the compiled ones after them follow from the
    // combinations and envelopes below. With 5 sets, 2 combinations and 1 envelope the first 2 are
    // written. This relies on factors already holding the compiled sets, at the end.
    for (std::size_t k = 0; k < file.partialFactorSets(); ++k) {
        const FactorSet& set = file.factors[k];
        const std::string path = memberPath("factors", set.name);
        const PartialFactors& f = set.factors;
        Line factors;
        factors
            .add("permanentUnfavourable",
                 numberText(f.permanentUnfavourable, path + ".permanentUnfavourable"))
            .add("permanentFavourable",
                 numberText(f.permanentFavourable, path + ".permanentFavourable"))
            .add("variable", numberText(f.variable, path + ".variable"));
        // The test is for presence, not value: a traffic factor of 0 is still written.
        if (f.traffic) {
            factors.add("traffic", numberText(*f.traffic, path + ".traffic"));
        }
        items.push_back(stringText(set.name, path) + ": " + factors.object());
    }
    fields.push_back(block("factors", items, true));
    if (!file.combinations.empty()) {
        items.clear();
        for (std::size_t k = 0; k < file.combinations.size(); ++k) {
            items.push_back(combinationText(file.combinations[k], elementPath("combinations", k)));
        }
        fields.push_back(block("combinations", items, false));
    }
    if (!file.envelopes.empty()) {
        items.clear();
        for (std::size_t k = 0; k < file.envelopes.size(); ++k) {
            items.push_back(envelopeText(file.envelopes[k], elementPath("envelopes", k)));
        }
        fields.push_back(block("envelopes", items, false));
    }
    std::string out = "{\n";
    // JSON allows no comma after the last field, so that one gets the newline alone.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += fields[i] + (i + 1 < fields.size() ? ",\n" : "\n");
    }
    return out + "}\n";
}

}  // namespace kelvo::beamfile
