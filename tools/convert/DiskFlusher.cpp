/*
 * Calls fdatasync() on one descriptor at a fixed interval from its own thread. The thread ends at
 * stop() or at the first failed flush, whose error is kept for stop() to return.
 */
#include "DiskFlusher.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

// The thread may enter run() at once, so the fields run() uses must be declared before it.
DiskFlusher::DiskFlusher(int fileDescriptor) : fd(fileDescriptor), thread([this] { run(); }) {}

DiskFlusher::~DiskFlusher()
{
    stop();
}

juce::Result DiskFlusher::stop()
{
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    wake.notify_all();
    // Lets stop() be called again, as the destructor does.
    if (thread.joinable())
        thread.join();

    std::lock_guard<std::mutex> held(lock);
    return failure;
}

int DiskFlusher::getAttempts() const
{
    std::lock_guard<std::mutex> held(lock);
    return attempts;
}

void DiskFlusher::run()
{
    std::unique_lock<std::mutex> held(lock);
    for (;;)
    {
        // The predicate is tested before waiting too, so an early stop is not missed.
        wake.wait_for(held, std::chrono::milliseconds(intervalMilliseconds), [this] { return stopping; });
        if (stopping)
            return;

        // The flush waits for the disk; stop() must not wait for the lock meanwhile.
        held.unlock();
        const bool flushed = ::fdatasync(fd) == 0;
        // Saved before other calls can overwrite errno.
        const int error = errno;
        held.lock();

        ++attempts;
        if (!flushed)
        {
            failure = juce::Result::fail(std::strerror(error));
            return;
        }
    }
}
