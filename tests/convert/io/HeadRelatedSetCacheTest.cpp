/*
 * Checks the cache of head-related sets at three depths: storing and finding entries in a folder,
 * encoding and decoding their bytes, and the SOFA reader using the cache on a real file. Most
 * checks start from a made-up set that is the same on every call, so a set that comes back can be
 * compared exactly with a fresh copy. An entry ends with a digest of what precedes it, and the
 * damage tests either break that digest or renew it to reach the checks behind it. The reader test
 * builds up state in one folder, so its steps depend on their order.
 */
#include "io/HeadRelatedSetCache.h"
#include "io/Sha256.h"
#include "io/SofaReader.h"
#include "core/BinauralDecoder.h"
#include "convert/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalto
{
namespace
{
// The generator is seeded anew on each call, so two calls give equal sets. The checksum and file
// name are not filled in.
HeadRelatedSet madeUpSet()
{
    HeadRelatedSet set;
    set.sampleRate = 48000.0;
    set.length = 40;
    juce::Random random(11);
    for (const auto& direction : BinauralDecoder::loudspeakerDirections())
    {
        HeadRelatedSet::Measurement m{direction, {}, {}};
        for (int n = 0; n < set.length; ++n)
        {
            m.left.push_back(random.nextFloat() - 0.5f);
            m.right.push_back(random.nextFloat() - 0.5f);
        }
        set.measurements.push_back(std::move(m));
    }
    return set;
}

// Samples are compared without tolerance, so an entry has to keep every float unrounded. The
// checksum and file name are left out, as a made-up set has none to compare.
void expectSameResponses(const HeadRelatedSet& a, const HeadRelatedSet& b)
{
    EXPECT_EQ(a.sampleRate, b.sampleRate);
    // These two guard the indexing below. A failed ASSERT returns only from this helper; the
    // calling test carries on, marked as failed.
    ASSERT_EQ(a.length, b.length);
    ASSERT_EQ(a.measurements.size(), b.measurements.size());
    for (size_t i = 0; i < a.measurements.size(); ++i)
    {
        EXPECT_EQ(a.measurements[i].direction, b.measurements[i].direction);
        EXPECT_EQ(a.measurements[i].left, b.measurements[i].left);
        EXPECT_EQ(a.measurements[i].right, b.measurements[i].right);
    }
}

// The digest an intact entry ends with, worked out anew over bytes that were changed on purpose.
juce::MemoryBlock redigested(juce::MemoryBlock content)
{
    // With the old digest a changed field would be refused for the mismatch, and the check on the
    // field itself would never be reached. The digest is stored as 64 hex characters, not 32 raw
    // bytes. The content is taken by value, so the caller's copy stays as it was.
    const auto digest = Sha256::of(content.getData(), content.getSize());
    content.append(digest.toRawUTF8(), 64);
    return content;
}

TEST(HeadRelatedSetCache, GivesBackWhatItStoredUnderThatKeyOnly)
{
    ScratchFolder folder;
    const HeadRelatedSetCache cache(folder.file("sets"));
    const auto set = madeUpSet();
    EXPECT_EQ(cache.find("a"), nullptr);
    cache.store("a", set);
    const auto found = cache.find("a");
    ASSERT_NE(found, nullptr);
    expectSameResponses(*found, set);
    EXPECT_EQ(cache.find("b"), nullptr);
    // Only the entry is left: the temporary it was written under has been renamed.
    EXPECT_EQ(folder.file("sets").getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    // Nowhere to keep entries: nothing is kept and nothing fails.
    const HeadRelatedSetCache nowhere({});
    nowhere.store("a", set);
    EXPECT_EQ(nowhere.find("a"), nullptr);
    ASSERT_TRUE(folder.file("a file").create().wasOk());
    // The parent of this folder is an ordinary file, so the folder cannot be created. The failed
    // store shows only as a miss afterwards.
    const HeadRelatedSetCache underAFile(folder.file("a file").getChildFile("sets"));
    underAFile.store("a", set);
    EXPECT_EQ(underAFile.find("a"), nullptr);
}

TEST(HeadRelatedSetCache, ADamagedOrForeignEntryIsAMiss)
{
    const auto set = madeUpSet();
    const auto good = HeadRelatedSetCache::encode("key", set);
    ASSERT_NE(HeadRelatedSetCache::decode(good.getData(), good.getSize(), "key"), nullptr);
    // The entry without its 64 digest characters, ready for redigested to add new ones.
    const juce::MemoryBlock content(good.getData(), good.getSize() - 64);
    // The 3 is the length of "key", so these offsets hold for that key only. The sum is 59: the
    // format number sits at 8, the count of measurements at 31, the first direction's three
    // doubles at 35 to 58, and the samples follow.
    const size_t firstSample = 8 + 4 + 4 + 3 + 8 + 4 + 4 + 3 * 8;

    // Takes the bytes by value, so each case starts from an intact entry.
    const auto changed = [](juce::MemoryBlock bytes, size_t at, const void* with, size_t size)
    {
        bytes.copyFrom(with, (int)at, size);
        return bytes;
    };
    const float notANumber = std::nanf("");
    const double offTheSphere = 2.0;
    const int moreMeasurements = 9, otherFormat = 2;
    // The redigested cases carry a valid digest and must be refused for the field itself: a
    // coordinate of 2.0, for example, makes a direction longer than 1 whatever its other two are.
    // The other changed or cut entries keep a digest that no longer fits, and the other key's
    // entry is intact but not the one asked for.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"a sample changed", changed(good, firstSample + 1, "\x7f", 1)},
        {"the digest changed", changed(good, good.getSize() - 1, "0", 1)},
        {"cut short", juce::MemoryBlock(good.getData(), good.getSize() - 100)},
        {"a byte too many",
         [&]
         {
             auto b = good;
             b.append("x", 1);
             return b;
         }()},
        {"empty", {}},
        {"another key's entry", HeadRelatedSetCache::encode("other", set)},
        {"another format", redigested(changed(content, 8, &otherFormat, 4))},
        {"a sample that is no number", redigested(changed(content, firstSample, &notANumber, 4))},
        {"a direction off the sphere", redigested(changed(content, firstSample - 24, &offTheSphere, 8))},
        {"a count that lies", redigested(changed(content, 8 + 4 + 4 + 3 + 8 + 4, &moreMeasurements, 4))},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(HeadRelatedSetCache::decode(bytes.getData(), bytes.getSize(), "key"), nullptr) << what;
}

TEST(HeadRelatedSetCache, ReadsTheFormatAsDocumented)
{
    // The fuzzer's seed entry, written by tools/make_set_cache_corpus.py from the format's
    // description rather than by the converter.
    juce::MemoryBlock written;
    ASSERT_TRUE(juce::File(KALTO_FILE_CORPORA_DIR).getChildFile("set_cache/entry").loadFileAsData(written));
    const auto set = HeadRelatedSetCache::decode(written.getData(), written.getSize(), "fuzz");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->sampleRate, 48000.0);
    EXPECT_EQ(set->length, 16);
    EXPECT_EQ(set->measurements.size(), 8u);
    EXPECT_EQ(set->measurements[0].left[0], 0.5f);
    // Encoding has to give back the very same bytes. A round trip through this code alone would
    // not notice if encoder and decoder had drifted from the description together.
    EXPECT_EQ(HeadRelatedSetCache::encode("fuzz", *set), written);
}

// The converter's reads: a set read once is read again from its entry, so later runs skip
// libmysofa; a damaged entry is read past and mended; a refused file leaves no entry.
TEST(HeadRelatedSetCache, SofaReaderFindsTheSetItRead)
{
    // The default set is a file on the machine, so the test is skipped where there is none.
    if (!SofaReader::defaultFile().existsAsFile())
        GTEST_SKIP() << "no default head-related set";
    ScratchFolder folder;
    const HeadRelatedSetCache cache(folder.file("sets"));
    const auto directions = BinauralDecoder::loudspeakerDirections();
    // Every read shares the cache and the directions, so only the file and the rate vary. A read
    // that gives no set must say why.
    const auto read = [&](const juce::File& file, double rate)
    {
        juce::String error;
        auto set = SofaReader::read(file, rate, error, SofaReader::defaultLimitSeconds, directions, &cache);
        EXPECT_TRUE(set != nullptr || error.isNotEmpty());
        return set;
    };

    const auto first = read(SofaReader::defaultFile(), 48000.0);
    ASSERT_NE(first, nullptr);
    // The key is made from the checksum of the file, the rate and the directions, which lets the
    // test locate the entry the reader made and tamper with it.
    const auto key = SofaReader::cacheKey(first->checksum, 48000.0, directions);
    const auto entry = cache.entryFor(key);
    ASSERT_TRUE(entry.existsAsFile());
    const auto again = read(SofaReader::defaultFile(), 48000.0);
    ASSERT_NE(again, nullptr);
    expectSameResponses(*again, *first);
    // expectSameResponses passes over these two, and a set found in the cache must carry them as
    // well.
    EXPECT_EQ(again->checksum, first->checksum);
    EXPECT_EQ(again->fileName, SofaReader::defaultFile().getFullPathName());

    // What the entry holds is what is read: here a set made up for the purpose.
    const auto madeUp = madeUpSet();
    // Planted under the right key with a valid digest, but with other samples than the file.
    // Getting them back proves the reader used the entry; the real set would look the same from
    // either source.
    const auto bytes = HeadRelatedSetCache::encode(key, madeUp);
    ASSERT_TRUE(entry.replaceWithData(bytes.getData(), bytes.getSize()));
    expectSameResponses(*read(SofaReader::defaultFile(), 48000.0), madeUp);

    // Damaged, it is passed over and written anew.
    ASSERT_TRUE(entry.replaceWithText("damaged"));
    expectSameResponses(*read(SofaReader::defaultFile(), 48000.0), *first);
    // Asks the cache directly, because the read above would succeed from the file even if the
    // entry had not been mended.
    expectSameResponses(*cache.find(key), *first);

    // Another rate is another entry; a refused file makes none.
    ASSERT_NE(read(SofaReader::defaultFile(), 44100.0), nullptr);
    const auto damaged = folder.file("damaged.sofa");
    ASSERT_TRUE(damaged.replaceWithText("not a sofa file"));
    EXPECT_EQ(read(damaged, 48000.0), nullptr);
    // One entry for 48000 and one for 44100: the mended entry took the place of the damaged one,
    // and the refused file, which lies outside this folder, added none.
    EXPECT_EQ(folder.file("sets").getNumberOfChildFiles(juce::File::findFiles, "*"), 2);
}
} // namespace
} // namespace kalto
