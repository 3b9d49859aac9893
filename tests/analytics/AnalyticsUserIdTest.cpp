/*
 * Checks the file that holds the anonymous client id. The first use creates a random id and writes
 * it, and later uses return the file's content as it stands. When the file can be neither read nor
 * made, the id is empty. Each test starts from a fresh folder, so an id on the real system plays
 * no part.
 */
#include "AnalyticsTestSupport.h"
#include "analytics/AnalyticsUserId.h"

#include <gtest/gtest.h>

namespace
{
const juce::String alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}

TEST(AnalyticsUserId, FirstUseCreatesAnIdThatLaterUsesReadBack)
{
    TemporaryFolder temp;
    // This folder does not exist yet, so the first call has to create it along with the file.
    const auto makerFolder = temp.folder.getChildFile("Taveln");

    const auto id = kalto::AnalyticsUserId::readOrCreate(makerFolder);
    EXPECT_EQ(id.length(), 32);
    EXPECT_TRUE(id.containsOnly(alphabet)) << id;

    const auto file = makerFolder.getChildFile("analytics_cookie.txt");
    EXPECT_EQ(file.getSize(), 32) << "no line end, no byte-order mark";
    EXPECT_EQ(kalto::AnalyticsUserId::readOrCreate(makerFolder), id);

    // Made within the same second, ids still differ: the generator is not seeded from the clock.
    TemporaryFolder other;
    EXPECT_NE(kalto::AnalyticsUserId::readOrCreate(other.folder), id);
}

TEST(AnalyticsUserId, AnExistingFileIsUsedAsItReads)
{
    struct Case
    {
        const char* content;
        const char* id;
    };
    // An empty file counts as an existing id and is not filled in, and a line end is kept as part
    // of the id.
    for (const auto& c : {Case{"", ""}, Case{"hand made\n", "hand made\n"}})
    {
        TemporaryFolder temp;
        const auto file = temp.folder.getChildFile("analytics_cookie.txt");
        // The null line ending writes the text unchanged; the default would turn "\n" into "\r\n"
        // and spoil the comparison.
        file.replaceWithText(c.content, false, false, nullptr);

        EXPECT_EQ(kalto::AnalyticsUserId::readOrCreate(temp.folder), c.id);
        EXPECT_EQ(file.loadFileAsString(), c.content) << "never rewritten";
    }
}

TEST(AnalyticsUserId, AnythingButAReadableFileGivesAnEmptyId)
{
    TemporaryFolder temp;
    // A folder that bears the file's name blocks both reading and creating the file.
    temp.folder.getChildFile("analytics_cookie.txt").createDirectory();
    EXPECT_EQ(kalto::AnalyticsUserId::readOrCreate(temp.folder), "");

    // The maker folder cannot be made where a file stands.
    const auto blocked = temp.folder.getChildFile("blocked");
    blocked.create();
    EXPECT_EQ(kalto::AnalyticsUserId::readOrCreate(blocked), "");
}
