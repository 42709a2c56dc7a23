// Fields of the CSV reports (RFC 4180).
#pragma once

#include <string>

namespace kelvo::reports {

// A field as it stands in a record: as it is, or, when it holds a comma, a double quote, CR or
// LF, quoted as a whole with each of its quotes doubled ("a ""b"" c lower"). Every other byte,
// UTF-8 included, passes unchanged.
std::string csvField(const std::string& text);

}  // namespace kelvo::reports
