#pragma once

#include <atomic>

namespace kalto
{
// Turns Ctrl-C (SIGINT) and SIGTERM into a flag the conversion polls between blocks, so it can
// delete its temporary file and exit cleanly instead of dying mid-write. Should the normal path not
// have ended the process graceSeconds after the signal (stuck in a read that never returns, say), a
// watchdog thread deletes every registered temporary file and ends it with status 130; a second
// signal does the same at once.
class InterruptSignals
{
public:
    static constexpr int exitStatus = 130;
    static constexpr double graceSeconds = 0.5;

    // main thread, once, before any other thread starts.
    static void install();

    // any thread (and the signal handler): set once a signal arrived.
    static const std::atomic<bool>& flag() noexcept { return requested; }

private:
    static void handle(int signalNumber);
    static void watch();
    [[noreturn]] static void stopNow() noexcept;

    static std::atomic<bool> requested;
    static std::atomic<int> received;
    static std::atomic<bool> exiting; // main() has returned
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                  "written by a signal handler");
};
} // namespace kalto
