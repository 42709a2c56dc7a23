/*
 * Draws a status line on standard error from a worker thread, so the computation need not call
 * back to keep the time moving. The stage and the done flag reach that thread under the mutex, and
 * finish wakes it, then waits until the line is erased.
 */
#include "progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>

namespace kelvo::cli {
namespace {

// How often the elapsed time is redrawn once the line shows.
constexpr std::chrono::milliseconds kRedraw{250};

}  // namespace

Progress::Progress(bool enabled, std::chrono::milliseconds delay)
    : start_(std::chrono::steady_clock::now()), delay_(delay) {
    if (enabled) {
        thread_ = std::thread([this] { run(); });
    }
}

Progress::~Progress() {
    finish();
}

void Progress::stage(const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    stage_ = name;
}

void Progress::finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Progress::draw(std::unique_lock<std::mutex>& lock) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string line = fmt::format("\rkelvo: {} ... {:.0f} s\033[K", stage_, seconds);
    shown_ = true;
    // The line is already formatted, so the write runs without the mutex and a slow terminal does
    // not hold up stage.
    lock.unlock();
    // Straight to the descriptor: no stdio buffer shared with the main thread.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    lock.lock();
}

void Progress::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    // True means finish came before the delay was over: nothing was drawn, so there is nothing to
    // erase.
    if (wake_.wait_until(lock, start_ + delay_, [this] { return done_; })) {
        return;
    }
    while (!done_) {
        draw(lock);
        wake_.wait_for(lock, kRedraw, [this] { return done_; });
    }
    if (shown_) {
        const char erase[] = "\r\033[K";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, erase, sizeof erase - 1);
    }
}

}  // namespace kelvo::cli
