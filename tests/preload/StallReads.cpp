// Loaded into kalto-convert with LD_PRELOAD by the interrupt tests: a positioned read that covers the
// byte at offset KALTO_STALL_READS_AT never returns, signals or not, as a read from a hung disk or
// network share would not. Every other read goes through.

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
using Pread = ssize_t (*)(int, void*, size_t, off_t);

ssize_t readOrStall(const char* name, int fd, void* buffer, size_t bytes, off_t offset)
{
    static const char* const at = std::getenv("KALTO_STALL_READS_AT");
    if (at != nullptr)
    {
        const off_t stallAt = (off_t)std::atoll(at);
        if (offset <= stallAt && stallAt < offset + (off_t)bytes)
            for (;;)
                ::pause();
    }
    const auto next = (Pread)::dlsym(RTLD_NEXT, name);
    return next(fd, buffer, bytes, offset);
}
} // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t bytes, off_t offset)
{
    return readOrStall("pread", fd, buffer, bytes, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t bytes, off_t offset)
{
    return readOrStall("pread64", fd, buffer, bytes, offset);
}
