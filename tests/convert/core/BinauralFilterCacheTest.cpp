/*
 * Drives the filter cache with a fake reader that counts its calls and can be told to fail. The
 * test asks for the same rate before and after the reader starts working, then for a second rate,
 * and uses the count to tell cached answers from fresh reads.
 */
#include "core/BinauralFilterCache.h"

#include <gtest/gtest.h>

namespace kalto
{
namespace
{
TEST(BinauralFilterCache, ReadsAndDesignsOncePerRateAndRetriesFailures)
{
    int reads = 0;
    bool readable = false;
    BinauralFilterCache cache(
        [&](double rate, juce::String& error) -> std::shared_ptr<const HeadRelatedSet>
        {
            ++reads;
            if (!readable)
            {
                error = "not yet";
                return nullptr;
            }
            auto set = std::make_shared<HeadRelatedSet>();
            set->sampleRate = rate;
            set->length = 8;
            for (const auto& direction : std::vector<std::array<double, 3>>{
                     {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}})
                set->measurements.push_back(
                    {direction, std::vector<float>(8, 0.1f), std::vector<float>(8, 0.1f)});
            return set;
        });

    juce::String error;
    EXPECT_EQ(cache.get(48000.0, error), nullptr);
    EXPECT_EQ(error, "not yet");
    readable = true;
    const auto first = cache.get(48000.0, error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.get(48000.0, error), first);
    const auto other = cache.get(44100.0, error);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getSampleRate(), 44100.0);
    // One failed read and one good one at 48000, then one at 44100. The repeated request at 48000
    // must add none, and a remembered failure would have left the count at 2.
    EXPECT_EQ(reads, 3);
}
} // namespace
} // namespace kalto
