#include "output_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kelvo::cli {
namespace {

// Symbolic links followed from one output before giving up, as the kernel does.
constexpr int kMaxLinkHops = 40;

// The temporary files of the run, removed by the handler of a signal that ends it (an interrupt
// between writing them and renaming them) so that none is left behind. A run has at most a few
// outputs.
constexpr std::size_t kMaxTemporaries = 8;
std::array<std::atomic<const char*>, kMaxTemporaries> gTemporaries{};

extern "C" void removeTemporariesAndDie(int signal) {
    for (auto& name : gTemporaries) {
        const char* path = name.load();
        if (path != nullptr) {
            ::unlink(path);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchSignals() {
    static const bool installed = [] {
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction action {};
            action.sa_handler = removeTemporariesAndDie;
            sigemptyset(&action.sa_mask);
            sigaction(s, &action, nullptr);
        }
        return true;
    }();
    static_cast<void>(installed);
}

// Shows the temporaries to the signal handler, each from when it is made until it is renamed;
// forgets them all when it goes out of scope.
class TemporaryRegistry {
public:
    TemporaryRegistry() {
        watchSignals();
    }
    static void show(std::size_t i, const std::string& name) {
        if (i < kMaxTemporaries) {
            gTemporaries[i].store(name.empty() ? nullptr : name.c_str());
        }
    }
    TemporaryRegistry(const TemporaryRegistry&) = delete;
    TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;
    ~TemporaryRegistry() {
        for (auto& name : gTemporaries) {
            name.store(nullptr);
        }
    }
};

// Standard output was closed when the run started (its number now holds /dev/null).
bool gStandardOutputClosed = false;

std::string reason(int error) {
    return std::strerror(error);
}

std::string cannotWrite(const std::string& path, int error) {
    return "cannot write " + path + ": " + reason(error);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The links of /proc (/proc/self/fd/1, which /dev/stdout names) are no paths to a file but
// handles of open descriptors: whatever they reach is written through them, in place.
bool inProc(const std::string& path) {
    struct statfs fs {};
    return statfs(folderOf(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The identity of a file: the device and inode of an existing one, else its folder's canonical
// path and its name (two spellings of one new file are one file).
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string newPath;
    bool comparable = false;  // devices may take several outputs; they are never compared

    bool operator==(const Identity& other) const {
        return comparable && other.comparable && device == other.device && inode == other.inode &&
               newPath == other.newPath;
    }
};

Identity identityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, "", !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))};
}

OutputTarget resolve(const OutputRequest& request, Identity& identity) {
    OutputTarget target;
    target.path = request.path;
    if (request.path.empty()) {
        throw OutputError(request.option + ": the file name is empty");
    }
    if (request.path == kStandardOutput) {
        target.standardOutput = true;
        target.direct = true;
        if (gStandardOutputClosed) {
            throw OutputError(cannotWrite("standard output", EBADF));
        }
        struct stat st {};
        if (fstat(STDOUT_FILENO, &st) == 0) {
            identity = identityOf(st);
        }
        return target;
    }
    std::string path = request.path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                throw OutputError(cannotWrite(request.path, errno));
            }
            break;  // a new file (perhaps named by a dangling link)
        }
        if (!S_ISLNK(st.st_mode)) {
            target.exists = true;
            break;
        }
        if (inProc(path)) {
            target.direct = true;
            break;
        }
        if (hops == kMaxLinkHops) {
            throw OutputError(cannotWrite(request.path, ELOOP));
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0) {
            throw OutputError(cannotWrite(request.path, errno));
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.empty() || link.front() != '/') {
            link = folderOf(path).append("/").append(link);
        }
        path = link;
    }
    target.resolved = path;
    struct stat st {};
    if (target.direct || target.exists) {
        if (stat(path.c_str(), &st) != 0) {
            throw OutputError(cannotWrite(request.path, errno));
        }
        if (S_ISDIR(st.st_mode)) {
            throw OutputError(cannotWrite(request.path, EISDIR));
        }
        target.direct = target.direct || !S_ISREG(st.st_mode);
        target.exists = true;
        target.mode = st.st_mode & 07777;
        target.owner = st.st_uid;
        target.group = st.st_gid;
        identity = identityOf(st);
        if (!target.direct && access(path.c_str(), W_OK) != 0) {
            throw OutputError(cannotWrite(request.path, errno));
        }
    }
    if (!target.direct) {
        // The temporary file and the rename need a folder that takes new files.
        const std::string folder = folderOf(path);
        struct stat folderStat {};
        if (stat(folder.c_str(), &folderStat) != 0) {
            throw OutputError(cannotWrite(request.path, errno));
        }
        if (!S_ISDIR(folderStat.st_mode)) {
            throw OutputError(cannotWrite(request.path, ENOTDIR));
        }
        if (access(folder.c_str(), W_OK | X_OK) != 0) {
            throw OutputError(cannotWrite(request.path, errno));
        }
        if (!target.exists) {
            char* canonical = realpath(folder.c_str(), nullptr);
            if (canonical == nullptr) {
                throw OutputError(cannotWrite(request.path, errno));
            }
            identity = {0, 0, std::string(canonical) + "/" + baseOf(path), true};
            std::free(canonical);  // NOLINT(cppcoreguidelines-no-malloc)
        }
    }
    return target;
}

void writeAllBytes(int fd, const std::string& bytes, const std::string& what) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw OutputError(cannotWrite(what, errno));
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Writes the bytes to a new temporary file beside the resolved target; name is its template
// (target.XXXXXX), completed in place.
void writeTemporary(const OutputTarget& target,
                    const std::string& bytes,
                    std::string& name,
                    std::size_t index) {
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        const int error = errno;
        name.clear();
        throw OutputError(cannotWrite(target.path, error));
    }
    TemporaryRegistry::show(index, name);
    try {
        writeAllBytes(fd, bytes, target.path);
        mode_t mode = target.mode;
        if (target.exists) {
            // The replacement belongs to the owner of the file it replaces, where we may say so.
            if (fchown(fd, target.owner, target.group) != 0 && errno != EPERM) {
                throw OutputError(cannotWrite(target.path, errno));
            }
        } else {
            // mkstemp creates the file for its owner only; a new output is readable as usual.
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
            throw OutputError(cannotWrite(target.path, errno));
        }
    } catch (const OutputError&) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) {
        throw OutputError(cannotWrite(target.path, errno));
    }
}

void writeDirect(const OutputTarget& target, const std::string& bytes) {
    if (target.standardOutput) {
        writeAllBytes(STDOUT_FILENO, bytes, "standard output");
        return;
    }
    // An existing device, pipe or descriptor: no O_CREAT, so nothing new appears if it went away.
    const int fd = ::open(target.resolved.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw OutputError(cannotWrite(target.path, errno));
    }
    try {
        writeAllBytes(fd, bytes, target.path);
    } catch (const OutputError&) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) {
        throw OutputError(cannotWrite(target.path, errno));
    }
}

}  // namespace

void reserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            gStandardOutputClosed = gStandardOutputClosed || fd == STDOUT_FILENO;
            // open takes the lowest free number: this one.
            const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened != fd && opened >= 0) {
                ::close(opened);
            }
        }
    }
}

std::vector<OutputTarget> planOutputs(const std::vector<OutputRequest>& requests,
                                      const std::string& beamFile) {
    std::optional<Identity> beam;
    struct stat beamStat {};
    if (stat(beamFile.c_str(), &beamStat) == 0) {
        beam = identityOf(beamStat);
    }
    std::vector<OutputTarget> targets;
    std::vector<Identity> identities;
    for (const OutputRequest& request : requests) {
        Identity identity;
        targets.push_back(resolve(request, identity));
        const std::string named = request.option + " " + request.path;
        if (beam && identity == *beam) {
            throw OutputError(named + ": that is the beam file; its report goes elsewhere");
        }
        for (std::size_t k = 0; k < identities.size(); ++k) {
            if (identity == identities[k]) {
                throw OutputError(named + ": the same file as " + requests[k].option + " " +
                                  requests[k].path + "; each output needs a file of its own");
            }
        }
        identities.push_back(identity);
    }
    return targets;
}

void writeOutputs(const std::vector<OutputTarget>& targets, const std::vector<std::string>& bytes) {
    std::vector<std::string> temporaries(targets.size());
    const TemporaryRegistry registry;
    auto removeTemporaries = [&temporaries](std::size_t from) {
        for (std::size_t k = from; k < temporaries.size(); ++k) {
            if (!temporaries[k].empty()) {
                std::remove(temporaries[k].c_str());
            }
        }
    };
    try {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!targets[i].direct) {
                temporaries[i] = targets[i].resolved + ".XXXXXX";
                writeTemporary(targets[i], bytes[i], temporaries[i], i);
            }
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (targets[i].direct) {
                writeDirect(targets[i], bytes[i]);
            }
        }
    } catch (const OutputError&) {
        removeTemporaries(0);
        throw;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (temporaries[i].empty()) {
            continue;
        }
        const bool renamed = std::rename(temporaries[i].c_str(), targets[i].resolved.c_str()) == 0;
        const int error = errno;
        if (renamed) {
            TemporaryRegistry::show(i, "");
            temporaries[i].clear();
        } else {
            removeTemporaries(i);
            throw OutputError(cannotWrite(targets[i].path, error));
        }
    }
}

}  // namespace kelvo::cli
