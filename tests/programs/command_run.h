// Running the built kelvo command from the tests: a scratch folder per test, shell quoting, and
// the status, standard output and standard error of one run.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvo::testcommand {

namespace fs = std::filesystem;

inline const fs::path kSource = KELVO_SOURCE_DIR;
inline const fs::path kExamples = kSource / "examples";
inline const std::string kCommand = KELVO_COMMAND;

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A scratch directory of its own for each test.
inline fs::path scratch() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        c = c == '/' ? '_' : c;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("kelvo-programs-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs `prefix kelvo args... >stdoutTarget 2>dir/stderr.txt` through the shell; the standard
// output is read back when it went to dir/stdout.txt (the default).
inline CommandRun runCommandWith(const std::string& prefix,
                                 const std::vector<std::string>& args,
                                 const fs::path& dir,
                                 const std::string& stdoutTarget = "") {
    std::string command = prefix + quote(kCommand);
    for (const std::string& a : args) {
        command.push_back(' ');
        command.append(quote(a));
    }
    const fs::path out = dir / "stdout.txt";
    const fs::path err = dir / "stderr.txt";
    fs::remove(out);
    command.append(" >")
        .append(stdoutTarget.empty() ? quote(out.string()) : stdoutTarget)
        .append(" 2>")
        .append(quote(err.string()));
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(out), readText(err)};
}

inline CommandRun runCommand(const std::vector<std::string>& args, const fs::path& dir) {
    return runCommandWith("", args, dir);
}

}  // namespace kelvo::testcommand
