#include "io/DurableFile.h"

#include "io/OutputTarget.h"
#include "io/TemporaryFileRegistry.h"

#include <cerrno>
#include <cstdio> // renameat2
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalto
{
namespace
{
constexpr auto quoted = &OutputTarget::quoted;

juce::String systemError()
{
    return juce::String(std::strerror(errno));
}
} // namespace

DurableFile::~DurableFile()
{
    discard();
}

juce::Result DurableFile::create(const juce::File& targetFile)
{
    jassert(fd < 0);
    target = targetFile;
    reserved = false;
    const auto folder = target.getParentDirectory();
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto candidate =
            folder.getChildFile("." + target.getFileName() + "." + juce::String((int)::getpid()) + "-" +
                                juce::String(attempt) + ".part");
        // Registered so that an interrupt deletes it whatever the conversion is doing.
        const int created =
            TemporaryFileRegistry::create(candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        if (created >= 0)
        {
            // Kept open so the written data reaches the disk while converting.
            fd = created;
            temporaryFile = candidate;
            flusher = std::make_unique<DiskFlusher>(fd);
            return juce::Result::ok();
        }
        if (errno != EEXIST)
            return juce::Result::fail("cannot create a file in " + quoted(folder) + ": " + systemError());
    }
    return juce::Result::fail("cannot create a temporary file in " + quoted(folder));
}

void DurableFile::reserve(juce::int64 bytes)
{
    if (fd < 0 || bytes <= 0)
        return;
    // A failed reservation may still have taken part of the space, so it is given back all the same.
    ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)bytes);
    reserved = true;
}

void DurableFile::written(juce::int64 bytes)
{
    if (flusher != nullptr)
        flusher->written(bytes);
}

juce::Result DurableFile::syncData()
{
    // Space reserved past the end (a take shorter than announced) goes back to the disk.
    struct stat info;
    if (reserved && ::fstat(fd, &info) == 0)
        ::ftruncate(fd, info.st_size);

    // A failed background flush is reported only once, so the sync below may not see it again.
    if (auto flushed = flusher != nullptr ? flusher->stop() : juce::Result::ok(); flushed.failed())
        return juce::Result::fail("cannot save " + quoted(temporaryFile) + ": " + flushed.getErrorMessage());
    if (::fsync(fd) != 0)
        return juce::Result::fail("cannot save " + quoted(temporaryFile) + ": " + systemError());
    return juce::Result::ok();
}

juce::Result DurableFile::moveIntoPlace(bool replaceExisting)
{
    const auto from = temporaryFile.getFullPathName();
    const auto to = target.getFullPathName();

    if (replaceExisting)
    {
        if (::rename(from.toRawUTF8(), to.toRawUTF8()) != 0)
            return juce::Result::fail("cannot rename the finished file to " + quoted(target) + ": " +
                                      systemError());
        return juce::Result::ok();
    }

    // Never replace a file that appeared while we were converting.
    if (::renameat2(AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return juce::Result::ok();
    if (errno == EINVAL || errno == ENOSYS)
    {
        // File systems without the no-replace rename: a hard link fails on an existing name too.
        if (::link(from.toRawUTF8(), to.toRawUTF8()) == 0)
        {
            ::unlink(from.toRawUTF8());
            return juce::Result::ok();
        }
    }
    if (errno == EEXIST)
        return OutputTarget::refuseExisting(target);
    return juce::Result::fail("cannot rename the finished file to " + quoted(target) + ": " + systemError());
}

juce::Result DurableFile::syncFolder()
{
    const auto folder = target.getParentDirectory();
    const int folderFd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder we may write in but not read cannot be opened to be synced; the data itself is.
    if (folderFd < 0)
        return juce::Result::ok();
    const bool synced = ::fsync(folderFd) == 0;
    const int error = errno;
    ::close(folderFd);
    // Some file systems have nothing to sync for a folder and say so.
    if (synced || error == EINVAL || error == ENOTSUP)
        return juce::Result::ok();
    return juce::Result::fail("wrote " + quoted(target) +
                              " but cannot save its name to the disk: " + juce::String(std::strerror(error)));
}

juce::Result DurableFile::commit(bool replaceExisting)
{
    jassert(fd >= 0);
    auto result = syncData();
    if (result.wasOk())
        result = moveIntoPlace(replaceExisting);
    if (result.failed())
    {
        discard();
        return result;
    }

    // The file has its name now: nothing is deleted from here on.
    TemporaryFileRegistry::forget(temporaryFile.getFullPathName().toRawUTF8());
    temporaryFile = juce::File();
    discard();
    return syncFolder();
}

void DurableFile::discard()
{
    flusher.reset();
    if (fd >= 0)
    {
        ::close(fd);
        fd = -1;
    }
    if (temporaryFile != juce::File())
    {
        TemporaryFileRegistry::remove(temporaryFile.getFullPathName().toRawUTF8());
        temporaryFile = juce::File();
    }
}
} // namespace kalto
