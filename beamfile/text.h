// Text of a beam file in messages and in its rules: what a message may quote of it, and what a
// string of a beam file may hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::beamfile {

// Code points of a string that a message quotes before it cuts the rest.
inline constexpr std::size_t kQuotedLength = 40;

// A string as a message quotes it: in double quotes, with the escapes of JSON for quotes,
// backslashes and control characters, \uXXXX for the characters that move or hide text on a
// terminal (C1 controls, bidirectional controls, line and paragraph separators, noncharacters)
// and \xHH for each byte that is not UTF-8; cut after maxLength code points, with the length of
// the whole: "aaaa"... (100000 characters).
std::string quotedText(std::string_view text, std::size_t maxLength = kQuotedLength);

// The same escapes without the quotes, and without escaping quotes and backslashes: text of a
// message that is not a string of the file, such as the token a syntax error shows.
std::string escaped(std::string_view text, std::size_t maxLength = kQuotedLength);

// Why a string cannot be text of a beam file, or "" when it can: it must be UTF-8 without
// control characters (U+0000 to U+001F, U+007F to U+009F) and without noncharacters (U+FDD0 to
// U+FDEF, U+FFFE, U+FFFF and their counterparts in every plane).
std::string textFault(std::string_view text);

// Code points of UTF-8 text (each byte that is not UTF-8 counted as one).
std::size_t lengthOf(std::string_view text);

}  // namespace kelvo::beamfile
