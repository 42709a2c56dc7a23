/*
 * Makes text and numbers fit for messages, and decides which strings a beam file may hold. One
 * UTF-8 decoder drives the escaping, the fault search and the character count, so the three agree
 * on where a character starts and on what a broken byte is. The quoted and the plain form share
 * one escaping loop that differs only in a flag. The rule on strings is narrower than the
 * escaping: a character can be acceptable in a file and still be escaped when a message shows it.
 */
#include "beamfile/text.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "actions/number_text.h"
#include "beamfile/format.h"

namespace kelvo::beamfile {
namespace {

// Decodes the UTF-8 sequence at text[at] into code, returning its length in bytes, or 0 when
// the bytes there are not UTF-8 (overlong forms, surrogates and values beyond U+10FFFF
// included).
std::size_t decode(std::string_view text, std::size_t at, std::uint32_t& code) {
    // Past the end this yields 0, which is no continuation byte, so a sequence cut off by the end
    // of the text fails in the loop below without a length check of its own.
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<std::uint8_t>(text[at + i]) : std::uint8_t{0};
    };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // C0 and C1 are left out because they could only start overlong forms. 80 to BF are
    // continuation bytes and fall through to the refusal.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1FU;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0FU;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07U;
        minimum = 0x10000;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(i);
        if ((next & 0xC0U) != 0x80U) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6U) | (next & 0x3FU);
    }
    // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800. The upper bound is
    // still needed under lead F4, where F4 90 80 80 gives 0x110000.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool isControl(std::uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

bool isNoncharacter(std::uint32_t code) {
    // The mask drops the plane and the lowest bit, so one comparison covers the last two code
    // points of every plane, such as U+1FFFE and U+1FFFF.
    return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFEU) == 0xFFFEU;
}

// Characters that reorder, hide or break the lines of text on a terminal.
bool isFormatControl(std::uint32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || code == 0x2028 || code == 0x2029 ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
           code == 0xFEFF;
}

// The format must take exactly one unsigned value; a result longer than the buffer would be cut.
std::string hex(const char* format, unsigned value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string unicodeEscape(std::uint32_t code) {
    if (code <= 0xFFFF) {
        return hex("\\u%04x", code);
    }
    // A surrogate pair, as JSON writes a character beyond the basic plane.
    const std::uint32_t v = code - 0x10000;
    // For U+1FFFE, v is 0xFFFE: the upper ten bits give D83F and the lower ten DFFE.
    return hex("\\u%04x", 0xD800 + (v >> 10U)) + hex("\\u%04x", 0xDC00 + (v & 0x3FFU));
}

// With quoting on, this writes the closing quote but not the opening one, which quotedText puts in
// front.
std::string escapeText(std::string_view text, std::size_t maxLength, bool quoting) {
    std::string out;
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint32_t code = 0;
        const std::size_t length = decode(text, at, code);
        // Tested before anything is written, so text of exactly maxLength characters leaves the
        // loop at its end and gets no cut mark.
        if (count == maxLength) {
            break;
        }
        ++count;
        if (length == 0) {
            out += hex("\\x%02X", static_cast<std::uint8_t>(text[at]));
            ++at;
            continue;
        }
        if (quoting && (code == '"' || code == '\\')) {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code == '\b') {
            out += "\\b";
        } else if (code == '\f') {
            out += "\\f";
        } else if (isControl(code) || isNoncharacter(code) || isFormatControl(code)) {
            out += unicodeEscape(code);
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    // The count is of the whole text, not of the part left out, and the closing quote comes before
    // the dots, so they cannot be taken for quoted text.
    if (at < text.size()) {
        out += (quoting ? "\"... (" : "... (") + std::to_string(lengthOf(text)) + " characters)";
        return out;
    }
    return quoting ? out + "\"" : out;
}

}  // namespace

std::string quotedText(std::string_view text, std::size_t maxLength) {
    std::string out(1, '"');
    out += escapeText(text, maxLength, true);
    return out;
}

std::string escaped(std::string_view text, std::size_t maxLength) {
    return escapeText(text, maxLength, false);
}

// Reports the first fault only. Bytes and characters are both counted from 1. Format controls such
// as U+200E are not faults here; only the escaping treats them specially.
std::string textFault(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint32_t code = 0;
        const std::size_t length = decode(text, at, code);
        if (length == 0) {
            return hex("the byte 0x%02X", static_cast<std::uint8_t>(text[at])) + " at byte " +
                   std::to_string(at + 1) + ", which is not UTF-8";
        }
        if (isControl(code)) {
            // The prefix has already decoded without a fault, so its length is exact: a newline
            // after "ab" is at character 3.
            return hex("the control character U+%04X", code) + " at character " +
                   std::to_string(lengthOf(text.substr(0, at)) + 1);
        }
        if (isNoncharacter(code)) {
            return hex("the noncharacter U+%04X", code) + " at character " +
                   std::to_string(lengthOf(text.substr(0, at)) + 1);
        }
        at += length;
    }
    return "";
}

std::size_t lengthOf(std::string_view text) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint32_t code = 0;
        const std::size_t length = decode(text, at, code);
        // A broken byte advances by one, as in escapeText, which keeps both counts equal and the
        // loop moving.
        at += length == 0 ? 1 : length;
        ++count;
    }
    return count;
}

std::string formatNumber(double value) {
    return actions::numberText(value);
}

std::string formatCount(double value) {
    // The range test comes before the cast, which would be undefined for values too large for the
    // integer. NaN fails it too and is printed below. A fraction is dropped: 7.9 gives "7".
    if (value >= 0.0 && value < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    // Beyond, only the magnitude matters: three significant digits.
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%.3g", value);
    return {buffer, static_cast<std::size_t>(length > 0 ? length : 0)};
}

std::string resultsLimitRule(double values, const std::string& what, const std::string& breakdown) {
    return "the results would hold " + formatCount(values) + " " + what + " (" + breakdown +
           "), more than the limit of " + formatCount(kMaxSectionValues);
}

}  // namespace kelvo::beamfile
