/*
 * Turns beam input into a checked BeamFile with its Model, or throws a FileError that names the
 * source, the item and the broken rule. JSON text goes through parseDocument, then readDocument
 * and its readers, which check shape, names and counts; a beam filled in field by field goes
 * through checkStrings and checkValues, which apply the reader's rules in the same words. Both
 * routes end in checkModel, which builds the Model, checks the hinges and appends the compiled
 * combinations and envelopes to the list of factor sets. Inside, a broken rule travels as a
 * RuleError, which the public entry points translate. A rule changed for one route has to change
 * for the other.
 */
#include "beamfile/beam_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "beamfile/document.h"
#include "beamfile/text.h"
#include "beamfile/traffic_file.h"

namespace kelvo::beamfile {
namespace {

// A broken rule at a JSON path.
struct RuleError {
    // Names the item at fault, such as units.length; empty when the rule concerns the document as
    // a whole, and FileError then leaves the item out of its message.
    std::string path;
    // What is wrong, worded to follow the path and a colon.
    std::string rule;
};

// The common exit for a broken rule. RuleError is local to this file, so each public function that
// runs these checks must catch it and rethrow it as a FileError with the name of the source. Being
// noreturn, it lets functions such as kindNamed end in a call of it without a return.
[[noreturn]] void fail(const std::string& path, const std::string& rule) {
    throw RuleError{path, rule};
}

// Words a value of the wrong type for an error message. Numbers and strings are shown with their
// content, the rest by type alone: true gives "a boolean", [] gives "an array", and null stands
// without an article.
std::string describe(const Json& value) {
    if (value.is_number()) {
        return "the number " + value.dump();
    }
    if (value.is_string()) {
        return "the string " + quotedText(value.get_ref<const std::string&>());
    }
    const std::string type = value.type_name();
    if (type == "null") {
        return "null";
    }
    return (type == "array" || type == "object" ? "an " : "a ") + type;
}

// Hands back the same reference, so that a call can sit inside an expression; the result lives no
// longer than the value passed in.
const Json& requireObject(const Json& value, const std::string& path) {
    if (!value.is_object()) {
        fail(path, "expected an object, got " + describe(value));
    }
    return value;
}

// The counterpart of requireObject for lists; an empty array passes, so a reader that needs
// entries must ask for them itself.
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
    // The list passed in is the definition of what an object may hold: a field added to a reader
    // must be added to its list too, or files that use it are refused as unknown.
    for (const auto& item : object.items()) {
        bool found = false;
        for (std::string_view key : known) {
            found = found || item.key() == key;
        }
        if (!found) {
            // The list of known names is put together just for the message, once a key has failed.
            std::string list;
            for (std::string_view key : known) {
                list += list.empty() ? "" : ", ";
                list += key;
            }
            fail(memberPath(path, item.key()), "unknown field (known here: " + list + ")");
        }
    }
}

// Looks up a required field. The result refers into `object`, which must outlive it. Optional
// fields are asked for with contains or find instead, because absence here is an error at the
// field's own path.
const Json& member(const Json& object, const std::string& path, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        fail(memberPath(path, key), "missing");
    }
    return *found;
}

// Takes integers and fractions alike and gives a double. It judges the type alone, so any limit on
// the value is for the caller or the model to apply.
double numberOf(const Json& value, const std::string& path) {
    if (!value.is_number()) {
        fail(path, "expected a number, got " + describe(value));
    }
    return value.get<double>();
}

// A whole number: an integer, or a number with an integral value.
double wholeOf(const Json& value, const std::string& path) {
    const double v = numberOf(value, path);
    // Truncation leaves a whole number unchanged: 3.0 passes as 3, while 2.5 becomes 2 and is
    // refused.
    if (std::trunc(v) != v) {
        fail(path, formatNumber(v) + " is not a whole number");
    }
    return v;
}

// A whole number that counts something of a beam of `last` such things from `first`: one beyond
// the range of an int is refused here, one within it by the model, in the same words.
int itemNumberOf(
    const Json& value, const std::string& path, const char* thing, int first, std::size_t last) {
    const double v = wholeOf(value, path);
    // The range test has to come before the cast, since converting a double outside the range of
    // int is undefined behaviour. Written as a negation, it also catches a value that compares
    // false with everything. Span 3000000000 stops here; span 7 of a three-span beam passes and is
    // left to the model.
    if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())) {
        fail(path, std::string("the beam has no ") + thing + " " + formatNumber(v) + " (" + thing +
                       "s are " + std::to_string(first) + " to " + std::to_string(last) + ")");
    }
    return static_cast<int>(v);
}

// Returns a copy, so the result may outlive the document. An empty string passes; requiredName and
// groupName refuse it where a name is needed.
std::string stringOf(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        fail(path, "expected a string, got " + describe(value));
    }
    return value.get<std::string>();
}

// A name (units, groups, sets of factors) or the title: text of at most maxLength characters.
// The document has refused whatever is not text.
std::string textOf(std::string text, const std::string& path, std::size_t maxLength) {
    // The text is taken by value and handed back, so a caller can move a field in and assign the
    // result to the same field.
    const std::size_t length = lengthOf(text);
    if (length > maxLength) {
        fail(path, std::to_string(length) + " characters, more than the limit of " +
                       std::to_string(maxLength));
    }
    return text;
}

// Allows an empty name. Fields that need one go through requiredName or groupName instead.
std::string nameOf(const Json& value, const std::string& path) {
    return textOf(stringOf(value, path), path, kMaxNameLength);
}

// Reads {"flexibility": e}, the one form for an intermediate "supports" entry and the third form
// for an end. No other key is accepted, and the size or sign of e is not judged here.
double flexibilityObject(const Json& value, const std::string& path) {
    requireObject(value, path);
    checkKeys(value, path, {"flexibility"});
    return numberOf(member(value, path, "flexibility"), path + ".flexibility");
}

// An end is one of two words or a flexibility object. The words become the constants
// kFixedFlexibility and kPinnedFlexibility, so from here on an end is a plain double, which
// endName turns back into words.
double endOf(const Json& value, const std::string& path) {
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (name == "fixed") {
            return kFixedFlexibility;
        }
        if (name == "pinned") {
            return kPinnedFlexibility;
        }
        fail(path, quotedText(name) + " is not \"fixed\", \"pinned\" or {\"flexibility\": e}");
    }
    if (!value.is_object()) {
        fail(path,
             "expected \"fixed\", \"pinned\" or {\"flexibility\": e}, got " + describe(value));
    }
    return flexibilityObject(value, path);
}

// Both fields are optional, and one left out keeps the default of Units. The contains test is
// needed before the index, because operator[] on a const object requires the key to exist.
Units readUnits(const Json& value) {
    requireObject(value, "units");
    checkKeys(value, "units", {"length", "force"});
    Units units;
    if (value.contains("length")) {
        units.length = nameOf(value["length"], "units.length");
    }
    if (value.contains("force")) {
        units.force = nameOf(value["force"], "units.force");
    }
    return units;
}

// All three numbers are required. Braced initialisation runs from left to right, so with several
// fields missing the error names the first of length, E and I. Their ranges are not checked here.
Span readSpan(const Json& value, const std::string& path) {
    requireObject(value, path);
    checkKeys(value, path, {"length", "E", "I"});
    return {numberOf(member(value, path, "length"), path + ".length"),
            numberOf(member(value, path, "E"), path + ".E"),
            numberOf(member(value, path, "I"), path + ".I")};
}

// Shared by the "kind" of an action and the "category" of a load, which use the same two words;
// the path tells the reader of the message which one was meant.
Category kindNamed(const std::string& name, const std::string& path) {
    if (name == "permanent") {
        return Category::permanent;
    }
    if (name == "variable") {
        return Category::variable;
    }
    fail(path, quotedText(name) + " is not \"permanent\" or \"variable\"");
}

// A load's category: as given, else its action's kind (the model refuses a category that is not
// its action's, and an action that the beam does not have), else permanent.
Category categoryOf(const Json& load,
                    const std::string& path,
                    const std::vector<Action>& actions,
                    const std::string& action) {
    // An explicit category wins without a look at the action, even if the two disagree; that
    // conflict is left for the model to refuse.
    if (const auto found = load.find("category"); found != load.end()) {
        return kindNamed(stringOf(*found, path + ".category"), path + ".category");
    }
    // The list comes from loadActions, so on a beam without actions of its own a load with action
    // "variable" still gets Category::variable. A name that matches nothing falls to permanent
    // here.
    const auto named = std::find_if(actions.begin(), actions.end(),
                                    [&action](const Action& a) { return a.name == action; });
    return named != actions.end() ? named->kind : Category::permanent;
}

// The span number of a load's "span" (not "all").
int spanNumber(int span, const std::string& path) {
    // kEverySpan is the mark stored for "all". Without this test a plain number equal to it would
    // quietly load the whole beam. Other numbers go back unchanged, whether or not the beam has
    // such a span.
    if (span == kEverySpan) {
        fail(path + ".span", "spans are numbered from 1 (write \"all\" for every span)");
    }
    return span;
}

// Kept apart from spanOf because checkValues needs the same rule, in the same words, for a load
// given as fields.
void everySpan(bool allowed, const std::string& path) {
    if (!allowed) {
        fail(path + ".span", "only a uniform load may act on \"all\" spans");
    }
}

// A load's group: a name, and not an empty one.
std::string groupName(std::string text, const std::string& path) {
    // The length is checked before emptiness, though a text can break just one of the two. Whether
    // a group was given at all is the caller's question: a load without one never comes here.
    std::string group = textOf(std::move(text), path, kMaxNameLength);
    if (group.empty()) {
        fail(path, "a group needs a name");
    }
    return group;
}

// Gives the span number of a load, or kEverySpan for the word "all". spanCount serves the error
// message about numbers beyond int; a smaller number past the last span is returned as it is.
int spanOf(const Json& load,
           const std::string& path,
           bool everySpanAllowed,
           std::size_t spanCount) {
    const Json& span = member(load, path, "span");
    if (span.is_string()) {
        // The word is checked before the permission, so a point load on "every" is told that the
        // word is unknown, and one on "all" that only uniform loads may use it.
        if (span.get<std::string>() != "all") {
            fail(path + ".span", describe(span) + " is not a span number or \"all\"");
        }
        everySpan(everySpanAllowed, path);
        return kEverySpan;
    }
    return spanNumber(itemNumberOf(span, path + ".span", "span", 1, spanCount), path);
}

// The actions that a load may name: the beam's, or without them its category's ("permanent",
// "variable").
std::vector<Action> loadActions(const std::vector<Action>& actions) {
    if (!actions.empty()) {
        return actions;
    }
    return {{categoryName(Category::permanent), Category::permanent, 1.0, 1.0, 1.0},
            {categoryName(Category::variable), Category::variable, 1.0, 1.0, 1.0}};
}

// Builds a load from its "kind", which decides both the fields allowed and the Load factory
// called. The kind is therefore read before checkKeys, and a missing or unknown kind is reported
// ahead of any unknown field.
Load readLoad(const Json& value,
              const std::string& path,
              std::size_t spanCount,
              const std::vector<Action>& actions) {
    requireObject(value, path);
    const std::string kind = stringOf(member(value, path, "kind"), path + ".kind");
    Load load;
    // Reads a required number of this load by key, with the path that belongs to it.
    auto num = [&](const char* key) {
        return numberOf(member(value, path, key), path + "." + key);
    };
    if (kind == "uniform") {
        checkKeys(value, path, {"kind", "span", "value", "action", "category", "group"});
        // The one kind that passes true, and so the one that may act on "all" spans.
        load = Load::uniform(spanOf(value, path, true, spanCount), num("value"));
    } else if (kind == "point") {
        checkKeys(value, path,
                  {"kind", "span", "value", "position", "action", "category", "group"});
        load = Load::point(spanOf(value, path, false, spanCount), num("value"), num("position"));
    } else if (kind == "couple") {
        checkKeys(value, path,
                  {"kind", "span", "value", "position", "action", "category", "group"});
        load = Load::couple(spanOf(value, path, false, spanCount), num("value"), num("position"));
    } else if (kind == "linear") {
        checkKeys(
            value, path,
            {"kind", "span", "start", "end", "position", "length", "action", "category", "group"});
        // A linear load runs from "start" to "end" and has no "value"; "position" and "length"
        // place it in the span.
        load = Load::linear(spanOf(value, path, false, spanCount), num("start"), num("end"),
                            num("position"), num("length"));
    } else if (kind == "settlement") {
        checkKeys(value, path, {"kind", "support", "value", "action", "category", "group"});
        // A settlement belongs to a support, not to a span, and so has no "span" field. Supports
        // count from 0, one more than the spans: three spans have supports 0 to 3, which is why
        // spanCount is the last valid number.
        load = Load::settlement(itemNumberOf(member(value, path, "support"), path + ".support",
                                             "support", 0, spanCount),
                                num("value"));
    } else {
        fail(path + ".kind",
             quotedText(kind) + " is not uniform, point, couple, linear or settlement");
    }
    // The action must be stored before the category is worked out, because categoryOf looks it up
    // by load.action.
    if (const auto action = value.find("action"); action != value.end()) {
        load.action = nameOf(*action, path + ".action");
    }
    load.category = categoryOf(value, path, loadActions(actions), load.action);
    // Leaving "group" out keeps the load ungrouped, while an empty string is refused; the presence
    // of the key is what tells the two apart.
    if (const auto group = value.find("group"); group != value.end()) {
        load.group = groupName(stringOf(*group, path + ".group"), path + ".group");
    }
    return load;
}

// Reads the mode first, since it decides whether coefficients are required. The number of
// coefficients is not compared with the supports here; checkModel passes the result to checkHinges
// of the model.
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
        fail("hinges.mode",
             quotedText(mode) + " is not \"none\", \"redistribution\" or \"capacity\"");
    }
    // A list that is given is read and type-checked in every mode, so with "none" a text among the
    // coefficients is still an error.
    if (const auto found = value.find("coefficients"); found != value.end()) {
        requireArray(*found, "hinges.coefficients");
        for (std::size_t i = 0; i < found->size(); ++i) {
            hinges.coefficients.push_back(
                numberOf((*found)[i], "hinges.coefficients[" + std::to_string(i) + "]"));
        }
    } else if (hinges.mode != HingeMode::none) {
        fail("hinges.coefficients", "missing (one per support 0 to n)");
    }
    // Without hinges the coefficients mean nothing, and they are dropped so that two files with
    // mode "none" compare equal whatever they listed. checkValues does the same for a beam given
    // as fields.
    if (hinges.mode == HingeMode::none) {
        hinges.coefficients.clear();
    }
    return hinges;
}

// The partial factors of a set: finite, 0 or more.
void checkFactors(const PartialFactors& factors, const std::string& path) {
    // A set without a traffic factor is checked with its variable one in that place. This cannot
    // put the blame on a field that was not given: with variable -1 and no traffic, the loop fails
    // at "variable" before it gets to "traffic".
    for (const auto& [key, factor] :
         {std::pair{"permanentUnfavourable", factors.permanentUnfavourable},
          std::pair{"permanentFavourable", factors.permanentFavourable},
          std::pair{"variable", factors.variable},
          std::pair{"traffic", factors.traffic.value_or(factors.variable)}}) {
        // isfinite is tested as well as the sign because a NaN is not less than zero and would
        // pass the second test.
        if (!std::isfinite(factor) || factor < 0.0) {
            fail(path + "." + key, formatNumber(factor) + " is not a finite factor of 0 or more");
        }
    }
}

// Reads one entry of "factors". The numbers are collected first and their range is checked at the
// end, so a missing field is reported before a negative factor.
PartialFactors readFactors(const Json& value, const std::string& path) {
    requireObject(value, path);
    checkKeys(value, path, {"permanentUnfavourable", "permanentFavourable", "variable", "traffic"});
    PartialFactors factors;
    factors.permanentUnfavourable =
        numberOf(member(value, path, "permanentUnfavourable"), path + ".permanentUnfavourable");
    factors.permanentFavourable =
        numberOf(member(value, path, "permanentFavourable"), path + ".permanentFavourable");
    factors.variable = numberOf(member(value, path, "variable"), path + ".variable");
    // Traffic takes the variable factor unless the set gives its own.
    if (value.contains("traffic")) {
        // Stored as an optional, not filled in from `variable`, so the set still knows whether the
        // file gave the factor; comparison of sets depends on it.
        factors.traffic = numberOf(value["traffic"], path + ".traffic");
    }
    checkFactors(factors, path);
    return factors;
}

// --- Actions, combinations and envelopes of combinations ---------------------------------------

// A name that must not be empty: of an action, a combination, an envelope.
std::string requiredName(std::string text, const std::string& path, const char* thing) {
    // `thing` comes with its article, as in "an action", and opens the message about an empty
    // name.
    std::string name = textOf(std::move(text), path, kMaxNameLength);
    if (name.empty()) {
        fail(path, std::string(thing) + " needs a name");
    }
    return name;
}

// Compares with psiName, so the spelling of the names is kept in one place. The table holds just
// the three named factors: a file that wants no psi leaves the field out.
Psi psiNamed(const std::string& name, const std::string& path) {
    static constexpr Psi kNamed[] = {Psi::psi0, Psi::psi1, Psi::psi2};
    const auto* found = std::find_if(std::begin(kNamed), std::end(kNamed),
                                     [&name](Psi psi) { return name == psiName(psi); });
    if (found == std::end(kNamed)) {
        fail(path, quotedText(name) + " is not \"psi0\", \"psi1\" or \"psi2\"");
    }
    return *found;
}

// One half of a leading rule: a required factor and an optional psi. Without "psi" the default of
// VariableFactor stays.
VariableFactor readVariableFactor(const Json& value, const std::string& path) {
    requireObject(value, path);
    checkKeys(value, path, {"factor", "psi"});
    VariableFactor factor;
    factor.factor = numberOf(member(value, path, "factor"), path + ".factor");
    if (const auto found = value.find("psi"); found != value.end()) {
        factor.psi = psiNamed(stringOf(*found, path + ".psi"), path + ".psi");
    }
    return factor;
}

// Does not check for unknown keys, because its two callers allow different ones: the general pair
// may stand beside "actions", the pair of a single action may not. Each caller runs checkKeys
// first.
PermanentFactors readPermanentPair(const Json& value, const std::string& path) {
    return {numberOf(member(value, path, "unfavourable"), path + ".unfavourable"),
            numberOf(member(value, path, "favourable"), path + ".favourable")};
}

// Fills the general permanent factors of the combination and, from "actions", the pairs that
// belong to single actions.
void readPermanent(const Json& value, const std::string& path, Combination& combination) {
    requireObject(value, path);
    checkKeys(value, path, {"unfavourable", "favourable", "actions"});
    combination.permanent = readPermanentPair(value, path);
    if (const auto found = value.find("actions"); found != value.end()) {
        const std::string actions = path + ".actions";
        requireObject(*found, actions);
        for (const auto& item : found->items()) {
            // Here the keys are action names, so they need the length check that other names get.
            // Whether the beam has such an action is not asked, as parseCombination uses this
            // reader with no beam at hand.
            const std::string field = memberPath(actions, item.key());
            requireObject(item.value(), field);
            checkKeys(item.value(), field, {"unfavourable", "favourable"});
            std::string action = textOf(item.key(), field, kMaxNameLength);
            combination.permanentActions.emplace_back(std::move(action),
                                                      readPermanentPair(item.value(), field));
        }
    }
}

// The rule of a combination that gives both forms of the variable part.
[[noreturn]] void bothVariableForms(const std::string& path, const char* field) {
    fail(memberPath(path, field),
         "a combination gives fixed \"factors\" or a leading rule (\"leading\" and "
         "\"accompanying\"), not both");
}

// The rule of psi given to a permanent action.
std::string permanentPsiRule() {
    // Held in one function because readAction and checkActionFields refuse the same thing and must
    // say it alike.
    return "a permanent action has no psi (psi0, psi1 and psi2 are the combination factors of "
           "variable actions)";
}

Action readAction(const Json& value, const std::string& path) {
    requireObject(value, path);
    checkKeys(value, path, {"name", "kind", "psi0", "psi1", "psi2"});
    Action action;
    action.name = requiredName(stringOf(member(value, path, "name"), path + ".name"),
                               path + ".name", "an action");
    // The kind must be known before the loop below, which refuses any psi on a permanent action,
    // even one written as 1.
    action.kind = kindNamed(stringOf(member(value, path, "kind"), path + ".kind"), path + ".kind");
    // Pairs each key with the address of its field, so the loop writes straight into `action`. A
    // psi that the file leaves out keeps the default of Action.
    for (const auto& [key, psi] : {std::pair{"psi0", &action.psi0}, std::pair{"psi1", &action.psi1},
                                   std::pair{"psi2", &action.psi2}}) {
        if (const auto found = value.find(key); found != value.end()) {
            const std::string field = path + "." + key;
            if (action.kind == Category::permanent) {
                fail(field, permanentPsiRule());
            }
            *psi = numberOf(*found, field);
        }
    }
    return action;
}

// The count of a list of the file (actions, combinations, envelopes) within its limit.
void checkListCount(std::size_t count,
                    std::size_t limit,
                    const std::string& path,
                    const char* what) {
    // A count equal to the limit is still accepted.
    if (count > limit) {
        fail(path, "more than " + std::to_string(limit) + " " + what + " (the limit)");
    }
}

// The sets of factors of the results, each combination and envelope one of them, are at most
// kMaxFactorSets: the next one, at `path`, is refused beyond.
void checkSetCount(const BeamFile& file, const std::string& path) {
    // Runs before the next set is added, hence >=: one below the limit leaves room for one more,
    // at the limit there is none. It must also run before compileSets, which appends the
    // combinations and envelopes to file.factors, where they would be counted twice.
    if (file.factors.size() + file.combinations.size() + file.envelopes.size() >= kMaxFactorSets) {
        fail(path, "more than " + std::to_string(kMaxFactorSets) +
                       " sets of factors, combinations and envelopes together (the limit)");
    }
}

// Combinations, envelopes and sets of partial factors share their names: the reports list them
// together. `name` of the set at `path`, against those before it.
void checkSetName(const BeamFile& file,
                  std::size_t plainSets,
                  const std::string& name,
                  const std::string& path) {
    // Path of the earlier holder of the name. While empty it keeps the three loops going; once
    // filled it stops them, so the message points to the first use.
    std::string first;
    // Goes up to plainSets, the number of sets that came from "factors" themselves.
    for (std::size_t k = 0; k < plainSets && first.empty(); ++k) {
        if (file.factors[k].name == name) {
            first = memberPath("factors", name);
        }
    }
    for (std::size_t k = 0; k < file.combinations.size() && first.empty(); ++k) {
        if (file.combinations[k].name == name) {
            first = elementPath("combinations", k) + ".name";
        }
    }
    for (std::size_t k = 0; k < file.envelopes.size() && first.empty(); ++k) {
        if (file.envelopes[k].name == name) {
            first = elementPath("envelopes", k) + ".name";
        }
    }
    if (!first.empty()) {
        fail(path, quotedText(name) + " names " + first +
                       " already (sets of factors, combinations and envelopes share their names)");
    }
}

// The rules of a combination read on their own (readCombination) that a combination given field
// by field must meet as well, and what the file holds of it.
void checkCombinationFields(Combination& combination, const std::string& path) {
    // Each text is moved out, checked and assigned back to the same field. The steps follow the
    // order in which readCombination meets the fields, so that both routes report the same error
    // first.
    combination.name = requiredName(std::move(combination.name), path + ".name", "a combination");
    const std::string permanentActions = path + ".permanent.actions";
    for (auto& [action, factors] : combination.permanentActions) {
        // The path copies the action's name, so it has to be made before the next line moves that
        // name away.
        const std::string field = memberPath(permanentActions, action);
        action = textOf(std::move(action), field, kMaxNameLength);
    }
    // As fields, a combination can hold both forms at once. With neither, it counts as one with an
    // empty "factors" object, which the reader accepts too.
    if (combination.leadingRule && !combination.factors.empty()) {
        bothVariableForms(path, "leading");
    }
    const std::string factors = path + ".factors";
    for (auto& [action, factor] : combination.factors) {
        const std::string field = memberPath(factors, action);
        action = textOf(std::move(action), field, kMaxNameLength);
    }
    // Without the leading rule these two are not part of the file. Resetting them keeps leftover
    // values from making two combinations unequal that would be written the same.
    if (!combination.leadingRule) {
        combination.leading = {};
        combination.accompanying = {};
        return;
    }
    for (const auto& [field, part] : {std::pair{".leading.psi", &combination.leading},
                                      std::pair{".accompanying.psi", &combination.accompanying}}) {
        // A caller can put a number outside the enumeration into psi; psiName gives a null pointer
        // for it, which is how it is recognised here. JSON cannot cause this, since psiNamed
        // returns listed values alone.
        if (psiName(part->psi) == nullptr) {
            fail(path + field, "not \"psi0\", \"psi1\", \"psi2\" or none");
        }
    }
}

// Reads the name, the permanent part and one of two forms of the variable part: fixed factors per
// action, or a leading rule made of "leading" and "accompanying". The names of actions are not
// compared with any beam here.
Combination readCombination(const Json& value, const std::string& path) {
    requireObject(value, path);
    checkKeys(value, path, {"name", "permanent", "factors", "leading", "accompanying"});
    Combination combination;
    combination.name = requiredName(stringOf(member(value, path, "name"), path + ".name"),
                                    path + ".name", "a combination");
    readPermanent(member(value, path, "permanent"), path + ".permanent", combination);
    const bool leading = value.contains("leading");
    const bool accompanying = value.contains("accompanying");
    if (value.contains("factors")) {
        // One field of the leading rule beside "factors" is enough for a conflict; if both are
        // there, the message points at "leading".
        if (leading || accompanying) {
            bothVariableForms(path, leading ? "leading" : "accompanying");
        }
        const std::string field = path + ".factors";
        const Json& factors = requireObject(value["factors"], field);
        for (const auto& item : factors.items()) {
            const std::string factor = memberPath(field, item.key());
            std::string action = textOf(item.key(), factor, kMaxNameLength);
            combination.factors.emplace_back(std::move(action), numberOf(item.value(), factor));
        }
        // An empty "factors" object is accepted and leaves the list empty, with leadingRule at its
        // default.
        return combination;
    }
    // This is for a combination with neither form. If just one of the two fields is given, the
    // calls of member below report the other as missing: with "leading" alone, the error is at
    // "accompanying".
    if (!leading && !accompanying) {
        fail(path,
             "no variable part: give fixed \"factors\" per action or a leading rule "
             "(\"leading\" and \"accompanying\")");
    }
    combination.leadingRule = true;
    combination.leading = readVariableFactor(member(value, path, "leading"), path + ".leading");
    combination.accompanying =
        readVariableFactor(member(value, path, "accompanying"), path + ".accompanying");
    return combination;
}

// An envelope lists each combination once.
void checkEnvelopeMembers(const CombinationEnvelope& envelope, const std::string& path) {
    const std::vector<std::string>& names = envelope.combinations;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Searches the part of the list before entry i. For A, B, A the search at i = 2 finds
        // entry 0, and the error stands at entry 2 and points back to entry 0. If nothing is
        // found, the result equals the end of that part.
        const auto first =
            std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]);
        if (first != names.begin() + static_cast<std::ptrdiff_t>(i)) {
            fail(elementPath(path + ".combinations", i),
                 quotedText(names[i]) + " is listed already (" +
                     elementPath(path + ".combinations",
                                 static_cast<std::size_t>(first - names.begin())) +
                     ")");
        }
    }
}

// Collects the names of the combinations and refuses repeats. The names are not matched with
// combinations here: that waits for envelopeFactors in compileSets, since parseEnvelope reads an
// envelope with no file around it.
CombinationEnvelope readEnvelope(const Json& value, const std::string& path) {
    requireObject(value, path);
    checkKeys(value, path, {"name", "combinations"});
    CombinationEnvelope envelope;
    envelope.name = requiredName(stringOf(member(value, path, "name"), path + ".name"),
                                 path + ".name", "an envelope");
    const std::string field = path + ".combinations";
    const Json& names = requireArray(member(value, path, "combinations"), field);
    for (std::size_t i = 0; i < names.size(); ++i) {
        envelope.combinations.push_back(nameOf(names[i], elementPath(field, i)));
    }
    checkEnvelopeMembers(envelope, path);
    return envelope;
}

// Intervals per span: 1 or more, as many as the limit on the results allows.
int sectionsCount(double sections, const BeamFile& file) {
    // The count comes in as a double so that a huge number from the file is compared with the
    // limits before it is cast to int.
    if (sections < 1) {
        fail("sections", formatNumber(sections) + " is not 1 or more");
    }
    const double spans = static_cast<double>(file.beam.spans.size());
    // A beam with actions carries the parts of each action in every value.
    const std::size_t actions = file.beam.actions.empty() ? 0 : modelActions(file.beam).size();
    // Values stored at one section: a fixed number, plus a number for each action of the model.
    const std::size_t perSection =
        static_cast<std::size_t>(kValuesPerSection) + kValuesPerActionSection * actions;
    // n intervals have n + 1 sections, both ends included: 3 spans of 10 intervals make 3 x 11 =
    // 33 sections, times perSection. The product is formed in double, where large counts cannot
    // wrap around as integers would.
    const double values = spans * (sections + 1) * static_cast<double>(perSection);
    if (values > kMaxSectionValues) {
        fail("sections",
             resultsLimitRule(values, "section values",
                              formatCount(spans) + " spans x " + formatCount(sections + 1) +
                                  " sections x " + std::to_string(perSection)));
    }
    return static_cast<int>(sections);
}

int sectionsOf(const Json& value, const BeamFile& file) {
    return sectionsCount(wholeOf(value, "sections"), file);
}

// Builds the BeamFile from the parsed document and stops at the first broken rule. The order of
// the blocks matters: loads need the actions, names of combinations and envelopes are compared
// with the sets before them, and "sections" needs the spans and actions for its limit. Rules of
// the beam itself are left to checkModel.
BeamFile readDocument(const Json& document) {
    if (!document.is_object()) {
        fail("", "a beam file holds one JSON object, got " + describe(document));
    }
    checkKeys(document, "",
              {"title", "units", "spans", "supports", "ends", "actions", "loads", "traffic",
               "hinges", "sections", "factors", "combinations", "envelopes"});
    BeamFile file;
    if (document.contains("title")) {
        file.title = textOf(stringOf(document["title"], "title"), "title", kMaxTitleLength);
    }
    if (document.contains("units")) {
        file.units = readUnits(document["units"]);
    }
    const Json& spans = requireArray(member(document, "", "spans"), "spans");
    for (std::size_t i = 0; i < spans.size(); ++i) {
        file.beam.spans.push_back(readSpan(spans[i], elementPath("spans", i)));
    }
    if (document.contains("supports")) {
        const Json& supports = requireArray(document["supports"], "supports");
        for (std::size_t i = 0; i < supports.size(); ++i) {
            // The number of entries is not compared with the number of spans here.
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
    // Must stay ahead of "loads": readLoad takes the category of a load from these actions.
    if (document.contains("actions")) {
        const Json& actions = requireArray(document["actions"], "actions");
        // The length of the list is checked before any entry is read, so too long a list fails at
        // once.
        checkListCount(actions.size(), kMaxActions, "actions", "actions");
        for (std::size_t i = 0; i < actions.size(); ++i) {
            file.beam.actions.push_back(readAction(actions[i], elementPath("actions", i)));
        }
    }
    if (document.contains("loads")) {
        const Json& loads = requireArray(document["loads"], "loads");
        for (std::size_t i = 0; i < loads.size(); ++i) {
            file.beam.loads.push_back(
                readLoad(loads[i], elementPath("loads", i), spans.size(), file.beam.actions));
        }
    }
    if (document.contains("hinges")) {
        file.hinges = readHinges(document["hinges"]);
    }
    if (document.contains("traffic")) {
        file.beam.traffic = readTraffic(document["traffic"]);
        // The action name of the traffic gets its length check here, as other names do.
        file.beam.traffic.action =
            textOf(std::move(file.beam.traffic.action), "traffic.action", kMaxNameLength);
    }
    if (document.contains("factors")) {
        const Json& sets = requireObject(document["factors"], "factors");
        for (const auto& item : sets.items()) {
            const std::string path = memberPath("factors", item.key());
            // The path is made from the key before the set is read, so a name that is too long and
            // a bad factor are both reported at the same member.
            file.factors.push_back(
                {textOf(item.key(), path, kMaxNameLength), readFactors(item.value(), path)});
        }
    }
    // Taken once "factors" is complete. checkSetName uses it to search these sets apart from the
    // combinations and envelopes.
    const std::size_t plainSets = file.factors.size();
    if (document.contains("combinations")) {
        const Json& combinations = requireArray(document["combinations"], "combinations");
        for (std::size_t i = 0; i < combinations.size(); ++i) {
            const std::string path = elementPath("combinations", i);
            // Room is checked before the entry is read, and its name before it is added: a
            // combination already in the list would be found as a duplicate of itself.
            checkSetCount(file, path);
            Combination combination = readCombination(combinations[i], path);
            checkSetName(file, plainSets, combination.name, path + ".name");
            file.combinations.push_back(std::move(combination));
        }
    }
    if (document.contains("envelopes")) {
        const Json& envelopes = requireArray(document["envelopes"], "envelopes");
        for (std::size_t i = 0; i < envelopes.size(); ++i) {
            const std::string path = elementPath("envelopes", i);
            // Envelopes come after the combinations because they share the limit and the names
            // with them.
            checkSetCount(file, path);
            CombinationEnvelope envelope = readEnvelope(envelopes[i], path);
            checkSetName(file, plainSets, envelope.name, path + ".name");
            file.envelopes.push_back(std::move(envelope));
        }
    }
    // Kept last, because the limit on the results depends on the number of spans and actions read
    // above.
    if (document.contains("sections")) {
        file.sections = sectionsOf(document["sections"], file);
    }
    return file;
}

}  // namespace

namespace {

// Stricter than ==, for it tells 0.0 from -0.0. A NaN is not the same as anything, itself
// included.
bool same(double a, double b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

// Compares in order, with the strict rule for each number.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// Lists of the same length whose items are the same two by two.
template <typename T, typename Same>
bool sameItems(const std::vector<T>& a, const std::vector<T>& b, Same sameItem) {
    // The sizes must be compared first: this form of std::equal takes no end for the second list
    // and would read past it if b were shorter.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameItem);
}

// Calls itself for the members of worstOf, which are CombinationFactors again, and ends at those
// without members. The lambdas are needed because an overloaded name such as `same` cannot be
// passed as a predicate.
bool same(const CombinationFactors& a, const CombinationFactors& b) {
    const auto sameAction = [](const ActionFactor& x, const ActionFactor& y) {
        return x.kind == y.kind && same(x.unfavourable, y.unfavourable) &&
               same(x.favourable, y.favourable) && same(x.accompanying, y.accompanying) &&
               same(x.leading, y.leading);
    };
    const auto sameMember = [](const CombinationFactors& x, const CombinationFactors& y) {
        return same(x, y);
    };
    return a.leadingRule == b.leadingRule && sameItems(a.actions, b.actions, sameAction) &&
           sameItems(a.worstOf, b.worstOf, sameMember);
}

// The same factors, and the same combination compiled from them (or none in both).
bool same(const PartialFactors& a, const PartialFactors& b) {
    // A traffic factor that was given differs from one that was not, even if it changes no value:
    // variable 1.5 with traffic 1.5 is not the same as variable 1.5 alone. Compiled combinations
    // are compared by content, not by address, so sets compiled separately can be equal.
    return same(a.permanentUnfavourable, b.permanentUnfavourable) &&
           same(a.permanentFavourable, b.permanentFavourable) && same(a.variable, b.variable) &&
           a.traffic.has_value() == b.traffic.has_value() &&
           (!a.traffic || same(*a.traffic, *b.traffic)) &&
           (a.combination == nullptr) == (b.combination == nullptr) &&
           (a.combination == nullptr || same(*a.combination, *b.combination));
}

bool same(const PermanentFactors& a, const PermanentFactors& b) {
    return same(a.unfavourable, b.unfavourable) && same(a.favourable, b.favourable);
}

bool same(const VariableFactor& a, const VariableFactor& b) {
    return same(a.factor, b.factor) && a.psi == b.psi;
}

// The order of the lists counts: the same factors for the same actions, listed the other way
// round, make a different combination.
bool same(const Combination& a, const Combination& b) {
    const auto samePermanent = [](const std::pair<std::string, PermanentFactors>& x,
                                  const std::pair<std::string, PermanentFactors>& y) {
        return x.first == y.first && same(x.second, y.second);
    };
    const auto sameFactor = [](const std::pair<std::string, double>& x,
                               const std::pair<std::string, double>& y) {
        return x.first == y.first && same(x.second, y.second);
    };
    return a.name == b.name && same(a.permanent, b.permanent) &&
           sameItems(a.permanentActions, b.permanentActions, samePermanent) &&
           a.leadingRule == b.leadingRule && sameItems(a.factors, b.factors, sameFactor) &&
           same(a.leading, b.leading) && same(a.accompanying, b.accompanying);
}

bool same(const Action& a, const Action& b) {
    return a.name == b.name && a.kind == b.kind && same(a.psi0, b.psi0) && same(a.psi1, b.psi1) &&
           same(a.psi2, b.psi2);
}

// The fields are compared whatever the kind of load, so a difference in endValue or length counts
// even between two uniform loads.
bool same(const Load& a, const Load& b) {
    return a.kind == b.kind && a.span == b.span && same(a.value, b.value) &&
           same(a.position, b.position) && same(a.endValue, b.endValue) &&
           same(a.length, b.length) && a.category == b.category && a.group == b.group &&
           a.action == b.action;
}

bool same(const Beam& a, const Beam& b) {
    // Equal sizes are settled first, since the loops below index both beams with one counter.
    if (a.spans.size() != b.spans.size() || a.loads.size() != b.loads.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.spans.size(); ++i) {
        const Span& x = a.spans[i];
        const Span& y = b.spans[i];
        if (!same(x.length, y.length) || !same(x.E, y.E) || !same(x.I, y.I)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.loads.size(); ++i) {
        if (!same(a.loads[i], b.loads[i])) {
            return false;
        }
    }
    const auto sameAction = [](const Action& x, const Action& y) { return same(x, y); };
    // Traffic as the file writes it: every number of it compared as the writer spells it.
    return sameItems(a.actions, b.actions, sameAction) && same(a.supports, b.supports) &&
           same(a.ends.left, b.ends.left) && same(a.ends.right, b.ends.right) &&
           trafficJson(a.traffic) == trafficJson(b.traffic);
}

}  // namespace

// Compares the sets of factors along with what was compiled into them. checkModel appends the
// combinations and envelopes to that list, so a file that has been through it does not equal the
// same file before it if there are any.
bool operator==(const BeamFile& a, const BeamFile& b) {
    if (a.factors.size() != b.factors.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.factors.size(); ++i) {
        if (a.factors[i].name != b.factors[i].name ||
            !same(a.factors[i].factors, b.factors[i].factors)) {
            return false;
        }
    }
    const auto sameCombination = [](const Combination& x, const Combination& y) {
        return same(x, y);
    };
    const auto sameEnvelope = [](const CombinationEnvelope& x, const CombinationEnvelope& y) {
        return x.name == y.name && x.combinations == y.combinations;
    };
    return sameItems(a.combinations, b.combinations, sameCombination) &&
           sameItems(a.envelopes, b.envelopes, sameEnvelope) && a.title == b.title &&
           a.units.length == b.units.length && a.units.force == b.units.force &&
           same(a.beam, b.beam) && a.hinges.mode == b.hinges.mode &&
           same(a.hinges.coefficients, b.hinges.coefficients) && a.sections == b.sections;
}

// Joins the parts that are not empty with colons. Source "a.json", item "units.length" and rule
// "missing" give "a.json: units.length: missing"; with an empty source and item the rule stands
// alone. The three parts are kept as well, so a caller need not take the message apart.
FileError::FileError(const std::string& source, const std::string& item, const std::string& rule)
    : std::runtime_error((source.empty() ? "" : source + ": ") + (item.empty() ? "" : item + ": ") +
                         rule),
      source_(source),
      item_(item),
      rule_(rule) {}

// The way back from endOf. Exact comparison works because endOf stores the constants themselves; a
// flexibility that was typed as a number equal to one of them gets the word too.
std::string endName(double flexibility) {
    if (flexibility == kFixedFlexibility) {
        return "fixed";
    }
    if (flexibility == kPinnedFlexibility) {
        return "pinned";
    }
    return "flexibility " + formatNumber(flexibility);
}

namespace {

// Wraps a compiled combination as a set of factors; its plain factors stay at their defaults. The
// pointer is shared and const, so copies of the set refer to one combination that none of them can
// change through it.
PartialFactors compiledSet(CombinationFactors combination) {
    PartialFactors set;
    set.combination = std::make_shared<const CombinationFactors>(std::move(combination));
    return set;
}

// The file's sets of factors compiled against the actions of its beam: on a beam with actions,
// each set of "factors" as a combination of them (each permanent action takes its permanent
// factors, each variable action the variable factor, the traffic's its own); then the
// combinations and the envelopes after those sets, in the order of the file.
void compileSets(BeamFile& file) {
    const Beam& beam = file.beam;
    // On a beam without actions the sets of "factors" stay as plain factors, with no combination
    // attached.
    if (!beam.actions.empty()) {
        for (FactorSet& set : file.factors) {
            // Cleared first, so that combinationFactors is given plain factors and not a set that
            // still carries an earlier result.
            set.factors.combination = nullptr;
            set.factors.combination =
                std::make_shared<const CombinationFactors>(combinationFactors(beam, set.factors));
        }
    }
    // Runs in step with `compiled`: names[k] belongs to compiled[k]. envelopeFactors takes both to
    // find the members of an envelope by name.
    std::vector<std::string> names;
    std::vector<CombinationFactors> compiled;
    for (std::size_t k = 0; k < file.combinations.size(); ++k) {
        const Combination& combination = file.combinations[k];
        compiled.push_back(combinationFactors(beam, combination, elementPath("combinations", k)));
        names.push_back(combination.name);
        // The compiled combination is copied into the set, not moved, because the envelopes below
        // still need it. With 2 sets, 3 combinations and 1 envelope, file.factors ends up with the
        // sets at 0 and 1, the combinations at 2 to 4 and the envelope at 5. A second run on the
        // same file would append them all again.
        file.factors.push_back({combination.name, compiledSet(compiled.back())});
    }
    for (std::size_t k = 0; k < file.envelopes.size(); ++k) {
        const CombinationEnvelope& envelope = file.envelopes[k];
        file.factors.push_back(
            {envelope.name,
             compiledSet(envelopeFactors(envelope, names, compiled, elementPath("envelopes", k)))});
    }
}

// The rules of the C++ interface: the beam, then the hinge setting; then the sets of factors
// compiled against the beam's actions.
CheckedFile checkModel(BeamFile file) {
    // Building the model applies the rules of the beam, so a beam it refuses never gets as far as
    // the hinges or the compilation of the sets.
    Model model(file.beam);
    model.checkHinges(file.hinges);
    compileSets(file);
    return {std::move(file), std::move(model)};
}

// stringRule gives the broken rule as text, and an empty text when there is none.
void checkString(const std::string& text, const std::string& path) {
    if (std::string rule = stringRule(text); !rule.empty()) {
        fail(path, rule);
    }
}

// The document's rules on the keys of an object that a beam given field by field holds as a list
// of (key, value): each key text, given once, at most kMaxFactorSets of them.
template <typename Members>
void checkMemberKeys(const Members& members, const std::string& path, const std::string& count) {
    for (std::size_t k = 0; k < members.size(); ++k) {
        // Uses nothing but `first` of a member, so the lists of permanent pairs and of plain
        // factors go through the same code.
        const std::string& key = members[k].first;
        const std::string field = memberPath(path, key);
        if (std::string rule = keyRule(key); !rule.empty()) {
            fail(field, rule);
        }
        // Looks for the key among those before it, so the error falls on the second use, as it
        // would for a reader going through the text.
        for (std::size_t j = 0; j < k; ++j) {
            if (members[j].first == key) {
                fail(field, repeatedKeyRule());
            }
        }
        // Index k means k + 1 members, so a list exactly at the limit passes and the first one
        // beyond it fails. The test comes after the checks of that key, so a bad or repeated key
        // there is reported first.
        if (k == kMaxFactorSets) {
            fail(path, count);
        }
    }
}

// The document's rules on the strings of a beam given field by field, in the order that the
// writer's text holds them.
void checkStrings(const BeamFields& fields) {
    // Runs on the fields as the caller gave them, before checkValues moves or clears any. On the
    // other route these rules belong to the parsing of the text, which likewise comes ahead of the
    // reader.
    const BeamFile& file = fields.file;
    checkString(file.title, "title");
    checkString(file.units.length, "units.length");
    checkString(file.units.force, "units.force");
    for (std::size_t i = 0; i < file.beam.actions.size(); ++i) {
        checkString(file.beam.actions[i].name, elementPath("actions", i) + ".name");
    }
    for (std::size_t i = 0; i < file.beam.loads.size(); ++i) {
        checkString(file.beam.loads[i].action, elementPath("loads", i) + ".action");
        checkString(file.beam.loads[i].group, elementPath("loads", i) + ".group");
    }
    checkString(file.beam.traffic.action, "traffic.action");
    const std::vector<LoadModel>& models = file.beam.traffic.models;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const std::string path = elementPath("traffic.models", i);
        checkString(models[i].name, path + ".name");
        // A model without a vehicle has no second name to check.
        if (models[i].vehicle) {
            checkString(models[i].vehicle->name, path + ".vehicle.name");
        }
    }
    // checkMemberKeys wants pairs, so each name is paired with a 0 that is never looked at.
    std::vector<std::pair<std::string, int>> sets;
    std::transform(file.factors.begin(), file.factors.end(), std::back_inserter(sets),
                   [](const FactorSet& set) {
                       return std::pair{set.name, 0};
                   });
    checkMemberKeys(sets, "factors", factorSetsRule());
    for (std::size_t k = 0; k < file.combinations.size(); ++k) {
        const Combination& combination = file.combinations[k];
        const std::string path = elementPath("combinations", k);
        checkString(combination.name, path + ".name");
        // Lists inside a combination use membersRule for the limit, where the sets above use
        // factorSetsRule; the limit itself is the same.
        checkMemberKeys(combination.permanentActions, path + ".permanent.actions", membersRule());
        checkMemberKeys(combination.factors, path + ".factors", membersRule());
    }
    for (std::size_t k = 0; k < file.envelopes.size(); ++k) {
        const CombinationEnvelope& envelope = file.envelopes[k];
        const std::string path = elementPath("envelopes", k);
        checkString(envelope.name, path + ".name");
        for (std::size_t i = 0; i < envelope.combinations.size(); ++i) {
            checkString(envelope.combinations[i], elementPath(path + ".combinations", i));
        }
    }
}

// The reader's rules on the actions of a beam given field by field.
void checkActionFields(std::vector<Action>& actions) {
    checkListCount(actions.size(), kMaxActions, "actions", "actions");
    for (std::size_t i = 0; i < actions.size(); ++i) {
        Action& action = actions[i];
        const std::string path = elementPath("actions", i);
        action.name = requiredName(std::move(action.name), path + ".name", "an action");
        // The psi values of a variable action are not judged here.
        if (action.kind != Category::permanent) {
            continue;
        }
        for (const auto& [key, psi] :
             {std::pair{".psi0", action.psi0}, std::pair{".psi1", action.psi1},
              std::pair{".psi2", action.psi2}}) {
            // An Action always has its psi values, so a permanent one cannot show that none was
            // given. 1.0 is taken to mean that; any other value is refused, as the reader refuses
            // the key.
            if (psi != 1.0) {
                fail(path + key, permanentPsiRule());
            }
        }
    }
}

// The reader's rules on the combinations and envelopes of a beam given field by field, after its
// sets of "factors".
void checkCombinationLists(BeamFile& file) {
    // Takes both lists out of the file and puts the entries back one by one as they pass. The file
    // then holds just the earlier entries whenever checkSetCount and checkSetName look at it, as
    // it does in readDocument; with the lists left in place, each name would be found as its own
    // duplicate.
    const std::size_t plainSets = file.factors.size();
    std::vector<Combination> combinations = std::move(file.combinations);
    std::vector<CombinationEnvelope> envelopes = std::move(file.envelopes);
    // The checks below rely on the lists being empty at the start, so this is made explicit after
    // the moves.
    file.combinations.clear();
    file.envelopes.clear();
    for (std::size_t k = 0; k < combinations.size(); ++k) {
        const std::string path = elementPath("combinations", k);
        checkSetCount(file, path);
        Combination& combination = combinations[k];
        // The fields come before the comparison of names, so an empty name is reported as such and
        // not as a repeat.
        checkCombinationFields(combination, path);
        checkSetName(file, plainSets, combination.name, path + ".name");
        file.combinations.push_back(std::move(combination));
    }
    for (std::size_t k = 0; k < envelopes.size(); ++k) {
        const std::string path = elementPath("envelopes", k);
        checkSetCount(file, path);
        CombinationEnvelope& envelope = envelopes[k];
        envelope.name = requiredName(std::move(envelope.name), path + ".name", "an envelope");
        for (std::size_t i = 0; i < envelope.combinations.size(); ++i) {
            // Length is the one rule for these names here, as in readEnvelope; whether the
            // combination exists is settled when the envelope is compiled.
            envelope.combinations[i] =
                textOf(std::move(envelope.combinations[i]), elementPath(path + ".combinations", i),
                       kMaxNameLength);
        }
        checkEnvelopeMembers(envelope, path);
        checkSetName(file, plainSets, envelope.name, path + ".name");
        file.envelopes.push_back(std::move(envelope));
    }
}

// The reader's rules on the values of a beam given field by field, in the order that it meets
// them in the writer's text.
BeamFile checkValues(BeamFields fields) {
    // A reference into `fields`, so the changes below end up in the object returned at the end,
    // while the side lists about the loads stay readable.
    BeamFile& file = fields.file;
    file.title = textOf(std::move(file.title), "title", kMaxTitleLength);
    file.units.length = textOf(std::move(file.units.length), "units.length", kMaxNameLength);
    file.units.force = textOf(std::move(file.units.force), "units.force", kMaxNameLength);
    // Ahead of the loads, to keep the order of the reader.
    checkActionFields(file.beam.actions);
    std::vector<Load>& loads = file.beam.loads;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const std::string path = elementPath("loads", i);
        Load& load = loads[i];
        // A settlement acts at a support, so its span is neither read nor changed.
        if (load.kind != LoadKind::settlement) {
            // loadSpans may be shorter than the list of loads; a load beyond its end uses its own
            // span.
            const int span = i < fields.loadSpans.size() ? fields.loadSpans[i] : load.span;
            // kAllSpans is how these fields say "all", and kEverySpan is how the load stores it.
            // This is the place where one becomes the other, under the same rule that the reader
            // applies to the word.
            if (span == kAllSpans) {
                everySpan(load.kind == LoadKind::uniform, path);
                load.span = kEverySpan;
            } else {
                load.span = spanNumber(span, path);
            }
        }
        load.action = textOf(std::move(load.action), path + ".action", kMaxNameLength);
        // loadGrouped tells a group that was given empty, which is an error, from a load that has
        // no group. It too may be shorter than the list of loads.
        if (i < fields.loadGrouped.size() && fields.loadGrouped[i]) {
            load.group = groupName(std::move(load.group), path + ".group");
        }
    }
    if (fields.traffic) {
        checkModelCount(file.beam.traffic);
    }
    if (file.beam.traffic.empty()) {
        // The action of no traffic: the file holds none.
        file.beam.traffic.action.clear();
    }
    file.beam.traffic.action =
        textOf(std::move(file.beam.traffic.action), "traffic.action", kMaxNameLength);
    // Matches the end of readHinges, so that both routes give the same file.
    if (file.hinges.mode == HingeMode::none) {
        file.hinges.coefficients.clear();
    }
    for (FactorSet& set : file.factors) {
        // Has to be made before the next line moves the name out of the set.
        const std::string path = memberPath("factors", set.name);
        set.name = textOf(std::move(set.name), path, kMaxNameLength);
        checkFactors(set.factors, path);
        // Any compiled combination that came with the set is dropped; compileSets makes it anew
        // from the plain factors if the beam has actions.
        set.factors.combination = nullptr;
    }
    // After the sets of "factors", whose number and names it relies on.
    checkCombinationLists(file);
    // Last, as in readDocument, because the limit depends on the spans and actions.
    file.sections = sectionsCount(file.sections, file);
    // The explicit move is needed: fields.file is a member and not a local variable, so a plain
    // return would copy the whole file.
    return std::move(fields.file);
}

}  // namespace

// The entry for a beam given field by field. Strings come first, then values, then the model, the
// order in which a text would be parsed, read and checked. `name` takes the place of a file name
// in the errors. The fields are taken by value because the checks change them.
CheckedFile checkFields(BeamFields fields, const std::string& name) {
    try {
        checkStrings(fields);
        return checkModel(checkValues(std::move(fields)));
    } catch (const RuleError& error) {
        throw FileError(name, error.path, error.rule);
    } catch (const InputError& error) {
        throw FileError(name, error.item(), error.rule());
    }
}

namespace {

// A part of a beam file given as a text of its own, read with the reader's rules.
template <typename Read>
auto parsePart(std::string_view json, const std::string& item, const std::string& name, Read read) {
    // The size is checked before any parsing. Shifting by 20 turns bytes into MiB for the message:
    // 3145728 >> 20 is 3.
    if (json.size() > kMaxFileBytes) {
        throw FileError(
            name, item,
            "the text is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB (the limit)");
    }
    // Outside the try, because parseDocument is given the name and the item for its own errors and
    // knows nothing of RuleError.
    const Json document = parseDocument(json, name, item);
    try {
        // `item` is the root of the paths, so an error inside the part is reported at item.name,
        // item.permanent and so on, as if it stood in a whole file. The result is built by value
        // and does not refer to the document.
        return read(document, item);
    } catch (const RuleError& error) {
        throw FileError(name, error.path, error.rule);
    }
}

}  // namespace

// Checks the combination on its own. Whether its actions exist and its name is free can be judged
// only together with a beam, for instance in checkFields.
Combination parseCombination(std::string_view json,
                             const std::string& item,
                             const std::string& name) {
    return parsePart(json, item, name, readCombination);
}

// Checks the envelope on its own: its listed combinations may not repeat, but whether they exist
// is not asked here.
CombinationEnvelope parseEnvelope(std::string_view json,
                                  const std::string& item,
                                  const std::string& name) {
    return parsePart(json, item, name, readEnvelope);
}

// The full route for a text: size, parsing, reading, model. It returns the Model beside the file,
// so a caller that needs both does not have to build the model again.
CheckedFile readCheckedFile(std::string_view text, const std::string& name) {
    if (text.size() > kMaxFileBytes) {
        throw FileError(
            name, "",
            "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB (the limit)");
    }
    const Json document = parseDocument(text, name);
    try {
        // The reader throws RuleError and the model InputError; both carry an item and a rule and
        // come out below as the same FileError.
        return checkModel(readDocument(document));
    } catch (const RuleError& error) {
        throw FileError(name, error.path, error.rule);
    } catch (const InputError& error) {
        throw FileError(name, error.item(), error.rule());
    }
}

BeamFile parseBeamFile(std::string_view text, const std::string& name) {
    // Runs the full check, model included, and keeps just the file, whose list of factors
    // therefore already holds the compiled combinations and envelopes.
    return readCheckedFile(text, name).file;
}

BeamFile readBeamFile(const std::string& path) {
    // Binary mode keeps the bytes as they are on every platform, so the size limit counts what is
    // in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The path is part of the sentence here, so source and item stay empty.
        throw FileError("", "", "cannot open beam file " + path + ": " + std::strerror(errno));
    }
    std::string text;
    char buffer[65536];
    // A read that meets the end of the file reports failure but may still have delivered bytes,
    // hence the test of gcount. A file of 70000 bytes comes as 65536, then 4464 from a failed
    // read, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Stops as soon as the text is over the limit, so memory use stays within the limit plus
        // one buffer. readCheckedFile then refuses the text for its size.
        if (text.size() > kMaxFileBytes) {
            break;
        }
    }
    // bad() tells a real read error from the end of the file, which sets the eof and fail bits
    // alone.
    if (in.bad()) {
        throw FileError("", "", "cannot read beam file " + path + ": " + std::strerror(errno));
    }
    return parseBeamFile(text, path);
}

}  // namespace kelvo::beamfile
