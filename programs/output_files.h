// The outputs of one run, checked before any work and written all or nothing.
//
// A target that is a regular file (or does not exist yet) is written in full to a temporary file
// beside it, and only when every output is complete are the temporaries renamed into place; the
// replaced file keeps its mode. A symbolic link is followed: the file it names is the target, and
// the temporary is made beside that file. Anything else (a device, a pipe, a terminal, a
// descriptor reached through /dev/stdout or /dev/fd) is opened and written directly, never
// replaced. "-" is standard output.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kelvo::cli {

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kStandardOutput = "-";

// One output as the command line names it: the option that asked for it ("--svg") and its path.
struct OutputRequest {
    std::string option;
    std::string path;
};

// A checked target.
struct OutputTarget {
    std::string path;      // as given
    std::string resolved;  // the file written: the path with its symbolic links followed
    bool standardOutput = false;
    bool direct = false;  // written in place: not a regular file
    bool exists = false;
    mode_t mode = 0;  // of the existing file, kept by its replacement
    uid_t owner = 0;
    gid_t group = 0;
};

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed, so that no file
// the run opens takes its number, and remembers a closed standard output: writing to it fails as
// it would have. Called first thing in main.
void reserveStandardDescriptors();

// Resolves and checks every output before anything is computed: throws OutputError (one line
// naming the option and the file) for an empty path, a directory, a missing or unwritable
// folder, a file that cannot be replaced, two outputs that are one file (a device such as
// /dev/null may take several), and an output that is the beam file itself.
std::vector<OutputTarget> planOutputs(const std::vector<OutputRequest>& requests,
                                      const std::string& beamFile);

// Writes bytes[i] to targets[i]: first every temporary file, then the direct targets and
// standard output, and only then the renames. On the first failure removes the temporaries,
// leaves every regular target as it was and throws OutputError naming the file.
void writeOutputs(const std::vector<OutputTarget>& targets, const std::vector<std::string>& bytes);

}  // namespace kelvo::cli
