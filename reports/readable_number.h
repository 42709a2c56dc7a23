// Numbers for people to read in the units shown: never in exponent notation, at most
// kShownDigits significant digits (the text report's tables print five), trailing zeros of the
// fraction dropped, and the digits of a whole part of five or more grouped by three with a thin
// space: 11 055, 110 550, 1055, 0.012346, -0.00030887. A moment of 1.1055e+04 kN·m reads as
// 11 055 kN·m. The rounding is that of printf's %.*e, done once on the value. The diagrams write
// every number this way; the reports' text may too.
#pragma once

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <string>

namespace kelvo::reports {

inline constexpr int kShownDigits = 5;

// The separator of digit groups: U+2009 THIN SPACE.
inline constexpr const char* kDigitGroupSeparator = "\xE2\x80\x89";

namespace detail {

// Groups of three from the point leftward; a whole part of four digits or fewer stays whole.
inline std::string groupedDigits(const std::string& digits) {
    if (digits.size() < 5) {
        return digits;
    }
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += kDigitGroupSeparator;
        }
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace detail

// -0 reads as 0; infinities and NaN as fmt writes them ("inf", "nan").
inline std::string readableNumber(double value, int digits = kShownDigits) {
    value += 0.0;
    if (!std::isfinite(value)) {
        return fmt::format("{}", value);
    }
    if (value == 0.0) {
        return "0";
    }
    // d.dddde±XX: the significant digits once rounded, then set around the point.
    const std::string scientific = fmt::format("{:.{}e}", value, digits - 1);
    const bool negative = scientific.front() == '-';
    const std::size_t e = scientific.find('e');
    std::string mantissa;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
        if (scientific[i] != '.') {
            mantissa.push_back(scientific[i]);
        }
    }
    const int exponent = std::stoi(scientific.substr(e + 1));
    std::string whole;
    std::string fraction;
    if (exponent < 0) {
        whole = "0";
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
    } else {
        const auto point = static_cast<std::size_t>(exponent) + 1;
        if (point >= mantissa.size()) {
            whole = mantissa + std::string(point - mantissa.size(), '0');
        } else {
            whole = mantissa.substr(0, point);
            fraction = mantissa.substr(point);
        }
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string out = negative ? "-" : "";
    out += detail::groupedDigits(whole);
    if (!fraction.empty()) {
        out.push_back('.');
        out += fraction;
    }
    return out;
}

}  // namespace kelvo::reports
