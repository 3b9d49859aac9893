// The durable file's last steps: the rename never replaces unless asked, and the folder is synced
// once the file has its name, which no reader can observe, so fsync is interposed to watch for it.

#include "io/DurableFile.h"
#include "convert/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// What a watched fsync of a folder saw.
struct FolderSync
{
    dev_t device;
    ino_t inode;
    bool targetExisted;
};

std::atomic<bool> watching{false};
std::atomic<int> folderSyncError{0}; // errno for watched folder syncs to fail with, 0: pass them on
std::mutex watched;
std::string watchedTarget;
std::vector<FolderSync> folderSyncs;

// Watches fsync for one test and restores it afterwards.
struct ScopedWatch
{
    ScopedWatch(const juce::File& target, int failWith = 0)
    {
        std::lock_guard<std::mutex> held(watched);
        watchedTarget = target.getFullPathName().toStdString();
        folderSyncs.clear();
        folderSyncError = failWith;
        watching = true;
    }
    ~ScopedWatch()
    {
        watching = false;
        folderSyncError = 0;
    }
};
} // namespace

// Every fsync of the test binary passes through here and on to the C library's.
extern "C" int fsync(int fd)
{
    using Sync = int (*)(int);
    static const auto next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat info;
    if (watching.load() && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    {
        std::lock_guard<std::mutex> held(watched);
        folderSyncs.push_back({info.st_dev, info.st_ino, ::access(watchedTarget.c_str(), F_OK) == 0});
        if (const int error = folderSyncError.load(); error != 0)
        {
            errno = error;
            return -1;
        }
    }
    return next(fd);
}

namespace kalto
{
namespace
{
// A durable file for target holding text, not yet committed.
void createWith(DurableFile& file, const juce::File& target, const std::string& text)
{
    ASSERT_TRUE(file.create(target).wasOk());
    ASSERT_EQ(::write(file.getDescriptor(), text.data(), text.size()), (ssize_t)text.size());
    file.written((juce::int64)text.size());
}

TEST(DurableFile, CommitSyncsTheFolderOnceTheFileHasItsName)
{
    ScratchFolder folder;
    const auto target = folder.file("out.wav");
    DurableFile file;
    createWith(file, target, "audio");

    ScopedWatch watch(target);
    ASSERT_TRUE(file.commit(false).wasOk());

    struct stat folderInfo;
    ASSERT_EQ(::stat(folder.get().getFullPathName().toRawUTF8(), &folderInfo), 0);
    std::lock_guard<std::mutex> held(watched);
    ASSERT_EQ(folderSyncs.size(), 1u);
    EXPECT_EQ(folderSyncs[0].device, folderInfo.st_dev);
    EXPECT_EQ(folderSyncs[0].inode, folderInfo.st_ino);
    EXPECT_TRUE(folderSyncs[0].targetExisted) << "the folder was synced before the rename";
    EXPECT_EQ(target.loadFileAsString(), "audio");
    EXPECT_EQ(folder.names(), juce::StringArray({"out.wav"}));
}

// The data is complete and named, so it stays; the caller learns that its name may not survive a
// power cut.
TEST(DurableFile, AFailedFolderSyncIsReportedAndTheFileKept)
{
    ScratchFolder folder;
    const auto target = folder.file("out.wav");
    DurableFile file;
    createWith(file, target, "audio");

    ScopedWatch watch(target, EIO);
    const auto result = file.commit(false);
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains(target.getFullPathName())) << result.getErrorMessage();
    EXPECT_TRUE(result.getErrorMessage().contains(std::strerror(EIO))) << result.getErrorMessage();
    EXPECT_EQ(target.loadFileAsString(), "audio");
    EXPECT_EQ(folder.names(), juce::StringArray({"out.wav"}));
}

TEST(DurableFile, CommitReplacesATargetThatAppearedMeanwhileOnlyWhenAsked)
{
    for (const bool replace : {false, true})
    {
        SCOPED_TRACE(replace ? "replacing" : "not replacing");
        ScratchFolder folder;
        const auto target = folder.file("out.wav");
        DurableFile file;
        createWith(file, target, "ours");
        ASSERT_TRUE(target.replaceWithText("theirs"));

        const auto result = file.commit(replace);
        EXPECT_EQ(result.wasOk(), replace) << result.getErrorMessage();
        EXPECT_EQ(target.loadFileAsString(), replace ? "ours" : "theirs");
        EXPECT_EQ(folder.names(), juce::StringArray({"out.wav"}));
        if (!replace)
        {
            EXPECT_TRUE(result.getErrorMessage().contains("exists")) << result.getErrorMessage();
        }
    }
}
} // namespace
} // namespace kalto
