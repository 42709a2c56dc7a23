// Output files written all or nothing: every file is first written in full to a temporary file
// beside its target, and only when all of them are complete are they renamed into place.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kelvo::cli {

struct OutputFile {
    std::string path;
    std::string bytes;
};

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes every file; on the first failure removes the temporary files, leaves every target as it
// was and throws OutputError with a one-line message naming the file.
void writeAll(const std::vector<OutputFile>& files);

}  // namespace kelvo::cli
