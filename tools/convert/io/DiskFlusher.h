#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kalto
{
// Flushes a file's data to the disk from a thread of its own while the file is still being
// written, so that the sync before it is renamed into place has little left to wait for: the disk
// works while the conversion does. Without it that sync waits for the whole file at the end.
// Each flush starts once another batchBytes have been written since the last one began, so the disk
// keeps busy while data comes and rests while none does.
//
// A flush failure (a disk error, a full disk on delayed allocation) is reported once, to whichever
// caller syncs first; stop() hands it on, since the final sync on the same file may then succeed.
class DiskFlusher
{
public:
    // Starts flushing fd, which stays open and owned by the caller until stop() returns.
    explicit DiskFlusher(int fd);
    ~DiskFlusher();

    // any thread: bytes just written to the file.
    void written(juce::int64 bytes);

    // any thread: ends the flushing thread; returns the first flush failure, if any. Once stopped,
    // returns that same result.
    juce::Result stop();

    // any thread (for tests): flushes attempted so far, failed or not.
    int getAttempts() const;

    static constexpr juce::int64 batchBytes = 4 << 20;

private:
    void run();

    const int fd;
    mutable std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    juce::int64 unflushedBytes = 0;
    int attempts = 0;
    juce::Result failure = juce::Result::ok();
    std::thread thread;
};
} // namespace kalto
