// The flusher pushes a file towards the disk while it is written, and hands on a flush failure that
// the final sync on the same file would no longer see.

#include "io/DiskFlusher.h"
#include "convert/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace kalto
{
namespace
{
// Waits (up to 10 s, for a loaded machine) until the flusher has tried `count` times.
bool waitForAttempts(const DiskFlusher& flusher, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (flusher.getAttempts() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(DiskFlusher, FlushesWhileTheFileIsWrittenAndStopsCleanly)
{
    ScratchFolder folder;
    const auto path = folder.file("take.part").getFullPathName();
    const int fd = ::open(path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);

    {
        DiskFlusher flusher(fd);
        const std::vector<char> data(1 << 16, 'k');
        const auto writeBatch = [&]
        {
            for (juce::int64 done = 0; done < DiskFlusher::batchBytes; done += (juce::int64)data.size())
            {
                ASSERT_EQ(::write(fd, data.data(), data.size()), (ssize_t)data.size());
                flusher.written((juce::int64)data.size());
            }
        };

        // Less than a batch waits; each whole batch starts a flush.
        flusher.written(DiskFlusher::batchBytes - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(flusher.getAttempts(), 0);
        flusher.written(1);
        ASSERT_TRUE(waitForAttempts(flusher, 1));
        writeBatch();
        ASSERT_TRUE(waitForAttempts(flusher, 2));

        EXPECT_TRUE(flusher.stop().wasOk());
        flusher.written(DiskFlusher::batchBytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(flusher.getAttempts(), 2) << "flushing went on after stop()";
        EXPECT_TRUE(flusher.stop().wasOk());
    }
    ::close(fd);
}

TEST(DiskFlusher, HandsOnAFailedFlush)
{
    // A pipe cannot be synced: every flush fails as a disk error would.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        DiskFlusher flusher(ends[1]);
        flusher.written(DiskFlusher::batchBytes);
        ASSERT_TRUE(waitForAttempts(flusher, 1));
        flusher.written(DiskFlusher::batchBytes);
        const auto result = flusher.stop();
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), juce::String(std::strerror(EINVAL)));
        EXPECT_EQ(flusher.getAttempts(), 1) << "a failed flusher keeps trying";
    }
    ::close(ends[0]);
    ::close(ends[1]);
}
} // namespace
} // namespace kalto
