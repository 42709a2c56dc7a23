#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvo::cli {
namespace {

std::string reason() {
    return std::strerror(errno);
}

// Writes the bytes to a new temporary file beside the target and returns its name.
std::string writeTemporary(const OutputFile& file) {
    std::string name = file.path + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        throw OutputError("cannot write " + file.path + ": " + reason());
    }
    const char* data = file.bytes.data();
    std::size_t left = file.bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const std::string why = reason();
            ::close(fd);
            std::remove(name.c_str());
            throw OutputError("cannot write " + file.path + ": " + why);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // mkstemp creates the file for its owner only; an output file is readable as usual.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0 || ::close(fd) != 0) {
        const std::string why = reason();
        std::remove(name.c_str());
        throw OutputError("cannot write " + file.path + ": " + why);
    }
    return name;
}

}  // namespace

void writeAll(const std::vector<OutputFile>& files) {
    std::vector<std::string> temporaries;
    try {
        for (const OutputFile& file : files) {
            temporaries.push_back(writeTemporary(file));
        }
    } catch (const OutputError&) {
        for (const std::string& name : temporaries) {
            std::remove(name.c_str());
        }
        throw;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (std::rename(temporaries[i].c_str(), files[i].path.c_str()) != 0) {
            const std::string why = reason();
            for (std::size_t k = i; k < temporaries.size(); ++k) {
                std::remove(temporaries[k].c_str());
            }
            throw OutputError("cannot write " + files[i].path + ": " + why);
        }
    }
}

}  // namespace kelvo::cli
