#pragma once

#include <atomic>

namespace kalto
{
// Turns Ctrl-C (SIGINT) and SIGTERM into a flag the conversion polls between blocks, so it can
// delete its temporary file and exit cleanly instead of dying mid-write.
class InterruptSignals
{
public:
    // main thread, once, before any other thread starts.
    static void install();

    // any thread (and the signal handler): set once a signal arrived.
    static const std::atomic<bool>& flag() noexcept { return requested; }

private:
    static void handle(int signalNumber);

    static std::atomic<bool> requested;
    static_assert(std::atomic<bool>::is_always_lock_free, "the flag is written by a signal handler");
};
} // namespace kalto
