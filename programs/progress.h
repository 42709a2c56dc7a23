// Progress of a long run on standard error: once a run has taken longer than a second, and only
// when standard error is a terminal, one line names the current stage and the time so far; it is
// rewritten in place and erased when the run ends, so nothing of it stays in the terminal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kelvo::cli {

class Progress {
public:
    // Shows nothing unless `enabled` (the command passes isatty(standard error)).
    explicit Progress(bool enabled, std::chrono::milliseconds delay = std::chrono::seconds(1));
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    // The stage now running, e.g. "analysing 40 spans, 300 loads".
    void stage(const std::string& name);
    // Erases the line; called before anything else goes to standard error or standard output.
    void finish();

private:
    void run();
    void draw(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::string stage_;
    bool done_ = false;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::milliseconds delay_;
    std::thread thread_;
};

}  // namespace kelvo::cli
