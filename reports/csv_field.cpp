/*
 * Looks once for a character that needs quoting, and rebuilds the text byte by byte when there is
 * one.
 */
#include "reports/csv_field.h"

namespace kelvo::reports {

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace kelvo::reports
