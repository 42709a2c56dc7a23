#include "beamfile/document.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "beamfile/beam_file.h"
#include "beamfile/format.h"
#include "beamfile/text.h"

namespace kelvo::beamfile {
namespace {

// Line and column (from 1) of a byte offset of the text.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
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
    return std::to_string(line) + ":" + std::to_string(column);
}

// The source of a message about a place of the text: "deck.json:3:14", or "3:14" for a text that
// has no name.
std::string placeOf(const std::string& name, std::string_view text, std::size_t offset) {
    return (name.empty() ? "" : name + ":") + lineAndColumn(text, offset);
}

// The reason of a parser error without the library's prefix and position, with the token it
// quotes escaped and shortened.
std::string parseReason(const std::string& what) {
    std::string reason;
    const auto column = what.find("column ");
    if (column == std::string::npos) {
        // "[json.exception.out_of_range.406] number overflow ...": drop the bracketed name.
        const auto bracket = what.find("] ");
        reason = bracket == std::string::npos ? what : what.substr(bracket + 2);
    } else {
        const auto colon = what.find(": ", column);
        reason = colon == std::string::npos ? what : what.substr(colon + 2);
    }
    for (const std::string_view marker : {"; last read: '", "parsing '"}) {
        const auto start = reason.find(marker);
        if (start != std::string::npos && reason.back() == '\'') {
            const auto token = start + marker.size();
            return reason.substr(0, token) +
                   escaped(std::string_view(reason).substr(token, reason.size() - token - 1)) + "'";
        }
    }
    return escaped(reason, std::string::npos);
}

// Builds the document from the parser's events; the first broken rule stops the parser.
class Builder {
public:
    // root: the path of the document's value in the messages ("" for a beam file, e.g.
    // "combinations[2]" for one combination given on its own).
    Builder(Json& root, std::string rootPath) : root_(root), rootPath_(std::move(rootPath)) {}

    bool null() {
        return add(Json(nullptr));
    }
    bool boolean(bool value) {
        return add(Json(value));
    }
    bool number_integer(Json::number_integer_t value) {
        return add(Json(value));
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return add(Json(value));
    }
    bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
        return add(Json(value));
    }
    bool string(Json::string_t& value) {
        if (std::string broken = stringRule(value); !broken.empty()) {
            return refuse(here(), std::move(broken));
        }
        return add(Json(std::move(value)));
    }
    bool binary(Json::binary_t& /*value*/) {
        return refuse(here(), "binary data");  // never from JSON text
    }
    bool start_object(std::size_t /*size*/) {
        return open(Json::object());
    }
    bool key(Json::string_t& key) {
        Frame& top = frames_.back();
        const std::string path = memberPath(top.path, key);
        if (std::string broken = keyRule(key); !broken.empty()) {
            return refuse(path, std::move(broken));
        }
        if (top.value->contains(key)) {
            return refuse(path, repeatedKeyRule());
        }
        if (top.count == kMaxFactorSets) {
            return top.path == "factors" ? refuse(top.path, factorSetsRule())
                                         : refuse(top.path, membersRule());
        }
        top.key = std::move(key);
        top.keyPending = true;
        ++top.count;
        return true;
    }
    bool end_object() {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t /*size*/) {
        return open(Json::array());
    }
    bool end_array() {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t /*position*/,
                     const std::string& /*token*/,
                     const nlohmann::detail::exception& error) {
        parseFailed_ = true;
        errorId_ = error.id;
        errorWhat_ = error.what();
        if (const auto* parse = dynamic_cast<const nlohmann::detail::parse_error*>(&error)) {
            errorByte_ = parse->byte;
        }
        // In a key or between members the place is the object; in a value, the value.
        const bool inKey =
            !frames_.empty() && frames_.back().value->is_object() && !frames_.back().keyPending;
        errorPath_ = inKey ? frames_.back().path : here();
        return false;
    }

    // The outcome: a broken rule (item and rule), or an error of the parser.
    bool refused() const {
        return !rule_.empty();
    }
    const std::string& item() const {
        return item_;
    }
    const std::string& rule() const {
        return rule_;
    }
    bool parseFailed() const {
        return parseFailed_;
    }
    int errorId() const {
        return errorId_;
    }
    const std::string& errorWhat() const {
        return errorWhat_;
    }
    std::size_t errorByte() const {
        return errorByte_;
    }
    const std::string& errorPath() const {
        return errorPath_;
    }
    const std::string& rootPath() const {
        return rootPath_;
    }

private:
    struct Frame {
        Json* value;
        std::string path;
        std::size_t count = 0;  // elements or members so far
        std::string key;        // of the member whose value comes next
        bool keyPending = false;
    };

    // The path of the value that comes next.
    std::string here() const {
        if (frames_.empty()) {
            return rootPath_;
        }
        const Frame& top = frames_.back();
        return top.value->is_array() ? elementPath(top.path, top.count)
                                     : memberPath(top.path, top.key);
    }

    bool refuse(std::string item, std::string rule) {
        item_ = std::move(item);
        rule_ = std::move(rule);
        return false;
    }

    // Places a value in its container; returns where it went.
    Json* place(Json&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& top = frames_.back();
        if (top.value->is_array()) {
            top.value->push_back(std::move(value));
            ++top.count;
            return &top.value->back();
        }
        top.keyPending = false;
        Json& slot = (*top.value)[top.key];
        slot = std::move(value);
        return &slot;
    }

    bool count() {
        if (++values_ > kMaxValues) {
            return refuse(rootPath_, "the document holds more than " + std::to_string(kMaxValues) +
                                         " JSON values (the limit)");
        }
        return true;
    }

    bool add(Json&& value) {
        if (!count()) {
            return false;
        }
        place(std::move(value));
        return true;
    }

    // Containers stay where they are placed while they are open: only the innermost one grows.
    bool open(Json&& container) {
        std::string path = here();
        if (frames_.size() >= kMaxDepth) {
            return refuse(std::move(path), "nested deeper than " + std::to_string(kMaxDepth) +
                                               " arrays and objects (the limit)");
        }
        if (!count()) {
            return false;
        }
        Json* placed = place(std::move(container));
        frames_.push_back({placed, std::move(path), 0, "", false});
        return true;
    }

    Json& root_;
    std::string rootPath_;
    std::vector<Frame> frames_;
    std::size_t values_ = 0;
    std::string item_;
    std::string rule_;
    bool parseFailed_ = false;
    int errorId_ = 0;
    std::string errorWhat_;
    std::size_t errorByte_ = 0;
    std::string errorPath_;
};

// The refusal of a finished parse that failed.
[[noreturn]] void fail(const Builder& builder, std::string_view text, const std::string& name) {
    if (builder.refused()) {
        throw FileError(name, builder.item(), builder.rule());
    }
    const std::string reason = parseReason(builder.errorWhat());
    if (builder.errorId() == 406) {
        // A number beyond the range of a double.
        throw FileError(name, builder.errorPath(), reason);
    }
    // The byte count of the error includes the offending character.
    const std::size_t offset = builder.errorByte() > 0 ? builder.errorByte() - 1 : 0;
    const std::string source = placeOf(name, text, offset);
    // A string that is not text (bytes that are not UTF-8, a raw control character, a broken
    // escape) is named by its field.
    const bool inString = reason.rfind("invalid string", 0) == 0 ||
                          reason.find("- invalid string") != std::string::npos;
    throw FileError(source, inString ? builder.errorPath() : builder.rootPath(), reason);
}

}  // namespace

std::string memberPath(const std::string& path, std::string_view key) {
    bool plain = !key.empty() && key.size() <= kQuotedLength;
    for (const char c : key) {
        plain = plain && c >= 0x20 && c <= 0x7E && c != '.' && c != '[' && c != ']' && c != '"' &&
                c != '\\';
    }
    if (!plain) {
        return path + "[" + quotedText(key) + "]";
    }
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string elementPath(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

std::string stringRule(std::string_view text) {
    const std::string fault = textFault(text);
    return fault.empty() ? fault : "holds " + fault;
}

std::string keyRule(std::string_view key) {
    const std::string fault = textFault(key);
    return fault.empty() ? fault : "the key holds " + fault;
}

std::string repeatedKeyRule() {
    return "given twice (a key appears once in an object)";
}

std::string membersRule() {
    return "more than " + std::to_string(kMaxFactorSets) + " members in one object (the limit)";
}

std::string factorSetsRule() {
    return "more than " + std::to_string(kMaxFactorSets) + " sets of partial factors (the limit)";
}

Json parseDocument(std::string_view text, const std::string& name, const std::string& root) {
    Json document;
    // The parser takes a NUL byte for the end of the text: whatever follows one would be lost.
    // The text before it names the place.
    const std::size_t nul = text.find('\0');
    const std::string_view parsed = nul == std::string_view::npos ? text : text.substr(0, nul);
    Builder builder(document, root);
    const bool done = Json::sax_parse(parsed.begin(), parsed.end(), &builder);
    const bool failedBeforeNul =
        builder.refused() || (builder.parseFailed() && builder.errorByte() <= parsed.size());
    if (nul != std::string_view::npos && !failedBeforeNul) {
        throw FileError(placeOf(name, text, nul),
                        builder.parseFailed() ? builder.errorPath() : root,
                        "a NUL byte, which a beam file cannot hold");
    }
    if (!done) {
        fail(builder, text, name);
    }
    return document;
}

}  // namespace kelvo::beamfile
