// The JSON document of a beam file, parsed event by event with the checks that must hold before
// anything is built: no NUL byte, no nesting deeper than kMaxDepth, no key twice in an object,
// every string and key UTF-8 text without control characters or noncharacters, and the limits
// on values and members of format.h.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kelvo::beamfile {

using Json = nlohmann::ordered_json;

// Throws FileError with the field, or with the line and column of a syntax error. root: the path
// that the messages give the document's value ("" for a beam file; "combinations[2]" for one
// combination of a beam file given as a text of its own).
Json parseDocument(std::string_view text, const std::string& name, const std::string& root = "");

// The path of a member, "loads[3].position", as the messages name fields: a key that is not
// plain (empty, long, or holding dots, brackets, quotes or characters that need escapes) is
// quoted in brackets: factors["ULS.1"].variable.
std::string memberPath(const std::string& path, std::string_view key);
std::string elementPath(const std::string& path, std::size_t index);

// The document's rules on its strings, which a beam given field by field (the model's builder)
// meets too: the rule that a string value, a key of an object, a key given twice, one set of
// partial factors too many or one member of another object too many breaks, or "" for a string
// or key that is text.
std::string stringRule(std::string_view text);
std::string keyRule(std::string_view key);
std::string repeatedKeyRule();
std::string factorSetsRule();
std::string membersRule();

}  // namespace kelvo::beamfile
