// Text of a beam file in messages and in its rules: what a message may quote of it, what a
// string of a beam file may hold, and how every message of the library and the command writes
// a number.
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

// A number in a message: the shortest decimal text that reads back as the same double, in fixed
// or in exponent notation, whichever is shorter ("6", "7.5", "0.001", "1e+12",
// "1.7976931348623157e+308"), so never longer than 24 characters; "inf", "-inf" and "nan" for
// the values that are not finite.
std::string formatNumber(double value);

// A count in a message (of values, positions, sections): a whole number in full below 10^15
// ("10000000", "2147483649"), its magnitude to three significant digits beyond ("2e+301").
std::string formatCount(double value);

// The rule that the limit on the numbers of the results (kMaxSectionValues) sets, as every
// refusal of it says: "the results would hold 30000003 values (10000001 positions x 3), more
// than the limit of 10000000". what: "values", "section values"; breakdown: the product.
std::string resultsLimitRule(double values, const std::string& what, const std::string& breakdown);

}  // namespace kelvo::beamfile
