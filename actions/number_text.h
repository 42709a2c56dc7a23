// The shortest decimal text of a number that reads back as the same double ("6", "7.5",
// "1e+12"): the form of every number in the messages of the beam files and of the model.
#pragma once

#include <charconv>
#include <string>
#include <system_error>

namespace kelvo::actions {

inline std::string numberText(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace kelvo::actions
