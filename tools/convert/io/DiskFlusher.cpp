/*
 * Keeps a byte count shared between writing threads and one worker, all under one mutex. written()
 * adds to the count and wakes run() at a full batch; run() syncs with the mutex released; stop()
 * joins the worker before reading the stored failure.
 */
#include "io/DiskFlusher.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kalto
{
// The thread is the last member declared, so the mutex, condition and counters exist before run()
// touches them.
DiskFlusher::DiskFlusher(int fileDescriptor) : fd(fileDescriptor), thread([this] { run(); }) {}

DiskFlusher::~DiskFlusher()
{
    stop();
}

void DiskFlusher::written(juce::int64 bytes)
{
    bool batchReady = false;
    {
        std::lock_guard<std::mutex> held(lock);
        unflushedBytes += bytes;
        batchReady = unflushedBytes >= batchBytes;
    }
    if (batchReady)
        wake.notify_one();
}

juce::Result DiskFlusher::stop()
{
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    wake.notify_all();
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
        wake.wait(held, [this] { return stopping || unflushedBytes >= batchBytes; });
        if (stopping)
            return;
        // Cleared before the flush, so bytes arriving during it count towards the next batch.
        unflushedBytes = 0;

        // The flush waits for the disk; writers and stop() must not wait for the lock meanwhile.
        held.unlock();
        const bool flushed = ::fdatasync(fd) == 0;
        // Saved at once, before relocking can change errno.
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
} // namespace kalto
