// Where the kelvo command writes: full standard output, devices, a directory after a valid
// target, one path twice, the beam file itself, "-", modes and symbolic links. Each refused run
// must change no existing output and leave no temporary file.
//
// Devices: as root, a run that renamed over /dev/full would replace the machine's device node.
// So as root every case runs in a private mount namespace (unshare -m) with a scratch folder
// bound over /dev that holds device nodes of its own; without unshare the cases that name /dev
// are skipped. Other users cannot replace anything in /dev and use it as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "command_run.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvo::testcommand;  // NOLINT(google-build-using-namespace)

// Builds a fresh scene of files, links and, as root, device nodes for each table row, runs the
// kelvo command once through the shell, and compares its status, its standard error and what it
// left on disk with the row. PathCase holds the arguments and expectations, Scene the files they
// act on, and substitute joins the two by putting the scene's folder in place of @dir. The test
// body makes the checks common to the rows first and calls the row's own check last. Outputs that
// exist before a run hold kOld, so a report or diagram written over one shows as a difference.
const std::string kOld = "old\n";

// The effective user decides, since it is the one whose rights count for mknod and mount.
bool isRoot() {
    return ::geteuid() == 0;
}

// Tries a real mount namespace with a command that does nothing, so a missing unshare and a
// forbidden one both give false. The static keeps the answer, and the shell is started once per
// process.
bool canUnshare() {
    static const bool yes = std::system("unshare -m true >/dev/null 2>&1") == 0;
    return yes;
}

// lstat looks at the node itself, so a symbolic link to a device does not pass, nor does a missing
// path.
bool isCharacterDevice(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Follows links. The mask drops the file type and keeps the permission, setuid, setgid and sticky
// bits: 0100600 of a regular file becomes 0600. A path that cannot be read gives 0.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777U : 0U;
}

// The scratch folder of one case: the beam file, outputs that exist already, links, and (as
// root) the device folder bound over /dev.
struct Scene {
    // Must exist before the scene is built, as scratch() ensures.
    fs::path dir;
    fs::path dev;  // what /dev is during the run

    // dev starts as the machine's /dev and stays so for other users; only root gets a folder of
    // nodes in its place.
    explicit Scene(const fs::path& scratchDir) : dir(scratchDir), dev("/dev") {
        fs::copy_file(kExamples / "bridge_deck.json", dir / "beam.json");
        writeText(dir / "kept.svg", kOld);
        writeText(dir / "private.txt", kOld);
        // 0600 differs from the 0644 that a common umask of 022 gives a new file, so an output
        // that lost the old mode would be noticed.
        fs::permissions(dir / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
        fs::create_directories(dir / "folder");
        fs::create_directories(dir / "elsewhere");
        writeText(dir / "elsewhere" / "target.txt", kOld);
        // A relative target is resolved from the folder of the link, whatever the working
        // directory of the run.
        fs::create_symlink("elsewhere/target.txt", dir / "link.txt");
        // The folder of the target exists but the target does not, so a run can create it through
        // the link.
        fs::create_symlink("elsewhere/new.txt", dir / "dangling.txt");
        fs::create_symlink("beam.json", dir / "beam_link.json");
        if (isRoot()) {
            dev = dir / "dev";
            fs::create_directories(dev);
            // Major number 1 holds the memory devices of Linux, and the minors are its numbers for
            // these names, so the nodes act like the system's own: a write to full fails with no
            // space left.
            for (const auto& [name, minor] :
                 {std::pair{"null", 3U}, {"full", 7U}, {"zero", 5U}, {"urandom", 9U}}) {
                // A non-fatal check, since GoogleTest's fatal ones cannot be used in a
                // constructor.
                EXPECT_EQ(::mknod((dev / name).c_str(), S_IFCHR | 0666, makedev(1, minor)), 0);
            }
            // /proc/self is resolved by the process that opens it, so these links lead to the
            // descriptors of the kelvo process and not to those of the test.
            fs::create_symlink("/proc/self/fd", dev / "fd");
            fs::create_symlink("/proc/self/fd/1", dev / "stdout");
            fs::create_symlink("/proc/self/fd/2", dev / "stderr");
        }
    }

    // As root: the run sees the scene's device folder as /dev, in a namespace of its own.
    [[nodiscard]] std::string prefix() const {
        if (!isRoot()) {
            return "";
        }
        // sh -c takes the word after its script as $0 and the rest as $@, so the device folder is
        // $0 and the quoted command that runCommandWith appends is $@. With && kelvo does not
        // start when the mount fails, and exec hands its exit status on. The redirections at the
        // end of the line are opened by the outer shell, before the bind.
        return "unshare -m sh -c 'mount --bind \"$0\" /dev && exec \"$@\"' " + quote(dev.string()) +
               " ";
    }
};

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct PathCase {
    std::string name;
    std::vector<std::string> args;  // after "analyse beam.json"; @dir: the scene
    // Goes into the shell command unquoted after ">", so "&-" becomes ">&-" and closes standard
    // output.
    std::string stdoutTarget;       // a shell redirection target, "" for a file of the test
    int status;
    std::string err;  // the whole of standard error, or its start when it ends with "..."
    std::function<void(const Scene&, const CommandRun&)> check;
    bool namesDev = false;  // needs the device folder (skipped as root without unshare)
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

// Each search starts again at the front, so the scene's own path must not contain @dir. The rest
// of the text is kept: @dir/./report.txt becomes /tmp/s/./report.txt for a scene in /tmp/s, as the
// message must quote the path as it was given.
std::string substitute(std::string s, const Scene& scene) {
    for (auto at = s.find("@dir"); at != std::string::npos; at = s.find("@dir")) {
        s.replace(at, 4, scene.dir.string());
    }
    return s;
}

// rfind with position 0 tests the start only. The title is that of bridge_deck.json, which the
// scene copies to beam.json.
bool isReport(const std::string& text) {
    return text.rfind("Kelvo beam analysis: Three-span bridge deck\n", 0) == 0;
}

class OutputPaths : public testing::TestWithParam<PathCase> {};

TEST_P(OutputPaths, WriteWhatTheyNameAndNothingElse) {
    const PathCase& c = GetParam();
    // Covers each row, also those that name no device, since prefix() puts unshare before every
    // run made as root.
    if (isRoot() && !canUnshare()) {
        GTEST_SKIP() << "root without unshare -m: no run may reach the machine's /dev";
    }
    const Scene scene(scratch());
    std::vector<std::string> args{"analyse", (scene.dir / "beam.json").string()};
    for (const std::string& a : c.args) {
        args.push_back(substitute(a, scene));
    }
    const std::string beamBefore = readText(scene.dir / "beam.json");
    // run.out is empty when the row sends standard output elsewhere, because stdout.txt is removed
    // before the run.
    const CommandRun run =
        runCommandWith(scene.prefix(), args, scene.dir, substitute(c.stdoutTarget, scene));
    // A run ended by a signal gives -1, which no row expects.
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string expected = substitute(c.err, scene);
    // The size test keeps the subtraction from wrapping round for short messages. Without the dots
    // the whole text must match, so an additional line fails the row.
    if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        EXPECT_EQ(run.err.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3));
    } else {
        EXPECT_EQ(run.err, expected);
    }
    // The device nodes are still device nodes, and the beam file is as it was.
    for (const char* name : {"null", "full"}) {
        EXPECT_TRUE(isCharacterDevice(scene.dev / name)) << name;
    }
    // An output renamed over the link, instead of written through it, would leave a regular file
    // here.
    EXPECT_TRUE(fs::is_symlink(scene.dev / "stdout"));
    EXPECT_EQ(readText(scene.dir / "beam.json"), beamBefore);
    // A refused run may also name outputs that could have been written, and those must be
    // untouched too.
    if (c.status != 0) {
        EXPECT_EQ(readText(scene.dir / "kept.svg"), kOld);
        EXPECT_EQ(readText(scene.dir / "private.txt"), kOld);
        EXPECT_EQ(readText(scene.dir / "elsewhere" / "target.txt"), kOld);
        EXPECT_FALSE(fs::exists(scene.dir / "new.png"));
    }
    // No temporary file (name.XXXXXX) is left anywhere in the scene.
    for (const auto& entry : fs::recursive_directory_iterator(scene.dir)) {
        // The iterator does not enter linked folders by default, so dev/fd is listed without
        // walking /proc. A name such as kept.svg.Ab12Cd contains ".svg.", while kept.svg does not.
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find(".svg.") == std::string::npos &&
                    name.find(".txt.") == std::string::npos &&
                    name.find(".png.") == std::string::npos)
            << entry.path();
    }
    if (c.check) {
        c.check(scene, run);
    }
}

// Status 2 stands for a command line that is refused as such, 1 for a file or stream that cannot
// be used. Messages call -o by its long name, --output.
INSTANTIATE_TEST_SUITE_P(
    Table,
    OutputPaths,
    testing::Values(
        PathCase{"fullStandardOutput",
                 {"--png", "@dir/new.png"},
                 "/dev/full",
                 1,
                 "kelvo: cannot write standard output: No space left on device\n",
                 nullptr,
                 true},
        PathCase{"closedStandardOutput",
                 {"--svg", "@dir/kept.svg"},
                 "&-",
                 1,
                 "kelvo: cannot write standard output: Bad file descriptor\n",
                 nullptr},
        PathCase{"reportToFullDevice",
                 {"--svg", "@dir/kept.svg", "-o", "/dev/full"},
                 "",
                 1,
                 "kelvo: cannot write /dev/full: No space left on device\n",
                 nullptr,
                 true},
        PathCase{"diagramsAndReportToNullDevice",
                 {"--svg", "/dev/null", "--png", "/dev/null", "-o", "/dev/null"},
                 "",
                 0,
                 "",
                 [](const Scene&, const CommandRun& run) { EXPECT_EQ(run.out, ""); },
                 true},
        PathCase{"devStdoutIsStandardOutput",
                 {"-o", "/dev/stdout"},
                 "",
                 0,
                 "",
                 [](const Scene&, const CommandRun& run) { EXPECT_TRUE(isReport(run.out)); },
                 true},
        PathCase{"devStdoutBesideTheReport",
                 {"--svg", "/dev/stdout"},
                 "",
                 1,
                 "kelvo: --output -: the same file as --svg /dev/stdout; each output needs a "
                 "file of its own\n",
                 nullptr,
                 true},
        PathCase{"dashIsStandardOutput",
                 {"-o", "-", "--svg", "@dir/new.svg"},
                 "",
                 0,
                 "",
                 [](const Scene& scene, const CommandRun& run) {
                     EXPECT_TRUE(isReport(run.out));
                     EXPECT_FALSE(fs::exists(scene.dir / "-"));
                     EXPECT_EQ(readText(scene.dir / "new.svg").rfind("<?xml", 0), 0U);
                 }},
        PathCase{"directoryAfterAValidTarget",
                 {"--svg", "@dir/kept.svg", "-o", "@dir/folder"},
                 "",
                 1,
                 "kelvo: cannot write @dir/folder: Is a directory\n",
                 nullptr},
        PathCase{"onePathTwice",
                 {"-o", "@dir/report.txt", "--svg", "@dir/./report.txt"},
                 "",
                 1,
                 "kelvo: --output @dir/report.txt: the same file as --svg @dir/./report.txt; "
                 "each output needs a file of its own\n",
                 [](const Scene& scene, const CommandRun&) {
                     // Both spellings name a file that does not exist yet, so the clash must be
                     // found before anything is created.
                     EXPECT_FALSE(fs::exists(scene.dir / "report.txt"));
                 }},
        PathCase{"oneExistingFileTwice",
                 {"--svg", "@dir/kept.svg", "--png", "@dir/folder/../kept.svg"},
                 "",
                 1,
                 "kelvo: --png @dir/folder/../kept.svg: the same file as --svg @dir/kept.svg; "
                 "each output needs a file of its own\n",
                 nullptr},
        PathCase{"theBeamFile",
                 {"--svg", "@dir/kept.svg", "-o", "@dir/beam.json"},
                 "",
                 1,
                 "kelvo: --output @dir/beam.json: that is the beam file; its report goes "
                 "elsewhere\n",
                 nullptr},
        PathCase{"theBeamFileThroughALink",
                 {"--png", "@dir/beam_link.json"},
                 "",
                 1,
                 "kelvo: --png @dir/beam_link.json: that is the beam file; its report goes "
                 "elsewhere\n",
                 nullptr},
        PathCase{"emptyName",
                 {"-o", ""},
                 "",
                 2,
                 "kelvo: --output: the file name is empty (see kelvo analyse --help)\n",
                 nullptr},
        PathCase{"existingFileKeepsItsMode",
                 {"-o", "@dir/private.txt"},
                 "",
                 0,
                 "",
                 [](const Scene& scene, const CommandRun&) {
                     EXPECT_TRUE(isReport(readText(scene.dir / "private.txt")));
                     EXPECT_EQ(modeOf(scene.dir / "private.txt"), 0600U);
                 }},
        PathCase{"newFileFollowsTheUmask",
                 {"-o", "@dir/new.txt"},
                 "",
                 0,
                 "",
                 [](const Scene& scene, const CommandRun&) {
                     // The mask can only be read by setting it, so it is put back at once. The
                     // command inherits the same one: 022 gives a new file 0644.
                     const mode_t mask = ::umask(0);
                     ::umask(mask);
                     EXPECT_EQ(modeOf(scene.dir / "new.txt"), 0666U & ~mask);
                 }},
        PathCase{"symbolicLinkWritesTheFileItNames",
                 {"-o", "@dir/link.txt"},
                 "",
                 0,
                 "",
                 [](const Scene& scene, const CommandRun&) {
                     // The link must survive and its target receive the report; renaming a
                     // finished file onto the link's own path would break the first.
                     EXPECT_TRUE(fs::is_symlink(scene.dir / "link.txt"));
                     EXPECT_TRUE(isReport(readText(scene.dir / "elsewhere" / "target.txt")));
                 }},
        PathCase{"danglingLinkCreatesTheFileItNames",
                 {"--svg", "@dir/dangling.txt"},
                 "",
                 0,
                 "",
                 [](const Scene& scene, const CommandRun&) {
                     EXPECT_TRUE(fs::is_symlink(scene.dir / "dangling.txt"));
                     EXPECT_EQ(readText(scene.dir / "elsewhere" / "new.txt").rfind("<?xml", 0), 0U);
                 }},
        PathCase{"missingFolder",
                 {"--svg", "@dir/kept.svg", "--png", "@dir/none/new.png"},
                 "",
                 1,
                 "kelvo: cannot write @dir/none/new.png: No such file or directory\n",
                 nullptr},
        PathCase{"fileAsFolder",
                 {"--svg", "@dir/kept.svg/new.svg"},
                 "",
                 1,
                 "kelvo: cannot write @dir/kept.svg/new.svg: Not a directory\n",
                 nullptr}),
    [](const testing::TestParamInfo<PathCase>& param) { return param.param.name; });

}  // namespace
