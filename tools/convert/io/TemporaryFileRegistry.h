#pragma once

#include <sys/types.h>

namespace kalto
{
// The temporary files this process has made and not yet renamed into place or deleted, kept where a
// signal handler or the interrupt watchdog can delete them: a fixed table of paths, lock-free, so
// that removeAll() needs no allocation and no lock and works while another thread is stuck anywhere,
// even inside a library call that never returns. Any thread.
class TemporaryFileRegistry
{
public:
    // Creates the file exclusively (flags gain O_CREAT | O_EXCL), registered before it exists so that
    // no moment leaves it unknown. Returns the descriptor, or -1 with errno set as open(2) sets it,
    // or to ENAMETOOLONG when the path does not fit, EMFILE when the table is full and EINTR once
    // removeAll() has run.
    static int create(const char* path, int flags, mode_t mode = 0666) noexcept;

    // Deletes a file made by create() and forgets it.
    static void remove(const char* path) noexcept;

    // Forgets a file made by create() that has been renamed into place.
    static void forget(const char* path) noexcept;

    // Async-signal-safe: deletes every registered file; create() fails from then on.
    static void removeAll() noexcept;

    static constexpr int capacity = 16;
    static constexpr int maxPathBytes = 4096;
};
} // namespace kalto
