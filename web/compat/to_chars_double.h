// The shortest round-trip form of a double, std::to_chars(first, last, value), for a standard
// library that does not have the floating-point overloads of <charconv> yet (the libc++ of the
// Emscripten release in Debian 12). The WebAssembly build includes this header before every
// source, so that the messages that print numbers read as those of the native build.
//
// As the standard states it: the fewest significant digits that read back as the same double
// (correctly rounded, so the nearest of them), written in fixed or scientific notation, whichever
// is shorter, fixed on a tie; "inf", "nan" with their signs.
#ifndef KELVO_WEB_TO_CHARS_DOUBLE_H
#define KELVO_WEB_TO_CHARS_DOUBLE_H

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace kelvo::web {

// Adds step (+1 or -1) to the last of the significant digits d (exponent x of the first); false
// when that leaves no digits of the same count (0 - 1).
inline bool stepLastDigit(std::string& d, int& x, int step) {
    std::size_t i = d.size();
    while (i > 0) {
        --i;
        const int digit = d[i] - '0' + step;
        if (digit >= 0 && digit <= 9) {
            d[i] = static_cast<char>('0' + digit);
            break;
        }
        d[i] = step > 0 ? '0' : '9';
        if (i == 0) {
            if (step > 0) {
                d.insert(d.begin(), '1');
                d.pop_back();
                ++x;
                return true;
            }
            return false;
        }
    }
    if (d[0] == '0') {
        if (d.size() == 1) {
            return false;
        }
        d.erase(d.begin());
        d.push_back('9');
        --x;
    }
    return true;
}

}  // namespace kelvo::web

namespace std {

inline to_chars_result to_chars(char* first, char* last, double value) {
    std::string text = std::signbit(value) ? "-" : "";
    if (std::isnan(value)) {
        text += "nan";
    } else if (std::isinf(value)) {
        text += "inf";
    } else {
        const double magnitude = std::fabs(value);
        // The fewest significant digits that read back: at each count, the correctly rounded
        // digits or, where the rounding interval of the double is lopsided, a neighbour of them
        // one unit away in the last digit; 17 digits always read back.
        std::string mantissa;
        int exponent = 0;
        for (int digits = 1; mantissa.empty(); ++digits) {
            char scientific[40];
            std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, magnitude);
            const char* e = std::strchr(scientific, 'e');
            std::string rounded;
            for (const char* c = scientific; c != e; ++c) {
                if (*c != '.') {
                    rounded += *c;
                }
            }
            const int roundedExponent = std::atoi(e + 1);
            for (int step : {0, 1, -1}) {
                std::string d = rounded;
                int x = roundedExponent;
                if (step != 0 && !kelvo::web::stepLastDigit(d, x, step)) {
                    continue;
                }
                const std::string candidate = d.substr(0, 1) + (d.size() > 1 ? "." : "") +
                                              d.substr(1) + "e" + std::to_string(x);
                if (digits == 17 || std::strtod(candidate.c_str(), nullptr) == magnitude) {
                    mantissa = d;
                    exponent = x;
                    break;
                }
            }
        }
        const int digits = static_cast<int>(mantissa.size());
        char exponentText[8];
        std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                      exponent < 0 ? -exponent : exponent);
        const std::string shortScientific =
            mantissa.substr(0, 1) + (digits > 1 ? "." : "") + mantissa.substr(1) + exponentText;
        std::string fixed;
        if (exponent >= digits - 1) {
            // A whole number prints all its digits, as printf("%.0f") does.
            char whole[400];
            std::snprintf(whole, sizeof whole, "%.0f", magnitude);
            fixed = whole;
        } else if (exponent >= 0) {
            const auto point = static_cast<std::size_t>(exponent) + 1;
            fixed = mantissa.substr(0, point) + "." + mantissa.substr(point);
        } else {
            fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
        }
        text += fixed.size() <= shortScientific.size() ? fixed : shortScientific;
    }
    if (static_cast<std::size_t>(last - first) < text.size()) {
        return {last, std::errc::value_too_large};
    }
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

}  // namespace std

#endif  // KELVO_WEB_TO_CHARS_DOUBLE_H
