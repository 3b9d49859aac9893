#include "io/TemporaryFileRegistry.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace kalto
{
namespace
{
enum State : int
{
    unused,
    claimed, // its path is being written; no file yet
    opening, // the file is being created
    live,
    removing // claimed by removeAll(); its owner leaves it alone
};

struct Slot
{
    std::atomic<int> state{unused};
    char path[TemporaryFileRegistry::maxPathBytes];
};

Slot slots[TemporaryFileRegistry::capacity];
std::atomic<bool> closed{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the table is read from a signal handler");

Slot* find(const char* path) noexcept
{
    for (auto& slot : slots)
        if (slot.state.load() == live && std::strcmp(slot.path, path) == 0)
            return &slot;
    return nullptr;
}

void release(Slot& slot) noexcept
{
    int expected = live;
    slot.state.compare_exchange_strong(expected, unused);
}
} // namespace

int TemporaryFileRegistry::create(const char* path, int flags, mode_t mode) noexcept
{
    const auto length = std::strlen(path);
    if (length >= (size_t)maxPathBytes)
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    Slot* slot = nullptr;
    for (auto& candidate : slots)
    {
        int expected = unused;
        if (candidate.state.compare_exchange_strong(expected, claimed))
        {
            slot = &candidate;
            break;
        }
    }
    if (slot == nullptr)
    {
        errno = EMFILE;
        return -1;
    }
    std::memcpy(slot->path, path, length + 1);
    slot->state.store(opening);
    // Marked before this test, so that removeAll() either sees the slot or has stopped us here.
    if (closed.load())
    {
        slot->state.store(unused);
        errno = EINTR;
        return -1;
    }
    const int fd = ::open(path, flags | O_CREAT | O_EXCL, mode);
    const int openError = errno;
    slot->state.store(fd >= 0 ? live : unused);
    errno = openError;
    return fd;
}

void TemporaryFileRegistry::remove(const char* path) noexcept
{
    if (auto* slot = find(path))
    {
        // Deleted before it is forgotten, so that it never exists unregistered.
        ::unlink(path);
        release(*slot);
    }
}

void TemporaryFileRegistry::forget(const char* path) noexcept
{
    if (auto* slot = find(path))
        release(*slot);
}

void TemporaryFileRegistry::removeAll() noexcept
{
    closed.store(true);
    for (auto& slot : slots)
    {
        // A creation under way on another thread finishes in microseconds; one interrupted on this
        // thread never will, so the wait is bounded (20 ms). A file being opened may exist by then.
        int state = slot.state.load();
        for (int waited = 0; (state == claimed || state == opening) && waited < 20; ++waited)
        {
            const timespec millisecond{0, 1000000};
            ::nanosleep(&millisecond, nullptr);
            state = slot.state.load();
        }
        int expected = live;
        if (slot.state.compare_exchange_strong(expected, removing) || expected == opening)
            ::unlink(slot.path);
    }
}
} // namespace kalto
