/*
 * Synthesises four-capsule audio at known levels, measures it with ChannelStatistics and checks
 * the warnings CapsuleCheck::check derives from those figures. A table of levels drives the
 * parameterised test, with measure turning each row into sines; the remaining tests pin down the
 * wording for a level difference and for full-scale samples.
 */
#include "take/CapsuleCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalto
{
namespace
{
struct LevelCase
{
    const char* name;
    double levelsDb[4];                                // RMS of each capsule; -inf for silence
    // Compared index by index, so the order counts as well as the content.
    std::vector<std::pair<const char*, int>> expected; // kind, capsule (1 to 4, or 0 for the take)
};

// The decibel conversion in measure turns this into an amplitude of exactly zero.
const double silent = -INFINITY;

// The rows bracket the limit: 9.5 dB below the other three passes, while 12 dB above the nearest
// is reported.
const LevelCase levelCases[] = {
    {"Balanced", {-20, -21, -19.5, -20.5}, {}},
    {"WithinTenDecibels", {-20, -20, -29.5, -20}, {}},
    {"OneThirtyDecibelsDown", {-20, -20, -50, -20}, {{"capsule_level", 3}}},
    {"OneTwelveDecibelsUp", {-8, -20, -20, -21}, {{"capsule_level", 1}}},
    {"OneSilent", {-20, silent, -20, -20}, {{"capsule_silent", 2}}},
    // Each silent capsule is below the median; each live one is above it.
    {"TwoSilent",
     {-20, -20, silent, silent},
     {{"capsule_level", 1}, {"capsule_level", 2}, {"capsule_silent", 3}, {"capsule_silent", 4}}},
    {"AllSilent", {silent, silent, silent, silent}, {{"take_silent", 0}}},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the struct's raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

// A take of steady sines, one level per capsule.
ChannelStatistics measure(const double (&levelsDb)[4], int frames = 4800)
{
    juce::AudioBuffer<double> audio(4, frames);
    for (int ch = 0; ch < 4; ++ch)
    {
        // A sine's RMS is its peak over the square root of two: -20 dB gives RMS 0.1 and peak
        // 0.141.
        const double amplitude = std::sqrt(2.0) * std::pow(10.0, levelsDb[ch] / 20.0);
        // The default 4800 frames hold ten whole 480-frame periods, so the RMS is not skewed by a
        // partial one.
        for (int i = 0; i < frames; ++i)
            audio.setSample(ch, i, amplitude * std::sin(2.0 * M_PI * 100.0 * i / 48000.0));
    }
    ChannelStatistics statistics;
    statistics.add(audio, 0, frames);
    return statistics;
}

class CapsuleLevels : public testing::TestWithParam<LevelCase>
{
};

TEST_P(CapsuleLevels, WarnsAboutCapsulesFarFromTheOthers)
{
    const auto warnings = CapsuleCheck::check(measure(GetParam().levelsDb), {juce::File("/take.wav")});
    // Must stop the test on a mismatch, since the loop indexes expected by the warnings' count.
    ASSERT_EQ(warnings.size(), GetParam().expected.size());
    for (size_t i = 0; i < warnings.size(); ++i)
    {
        const auto [kind, capsule] = GetParam().expected[i];
        EXPECT_STREQ(warnings[i].jsonName(), kind);
        // The table counts capsules from 1 and warnings from 0, so the table's 0 becomes -1, a
        // warning about the whole take.
        EXPECT_EQ(warnings[i].capsule, capsule - 1);
        if (capsule > 0)
        {
            EXPECT_TRUE(warnings[i].text.startsWith("capsule " + juce::String(capsule) + " ("))
                << warnings[i].text;
        }
        EXPECT_FALSE(warnings[i].text.containsAnyOf("\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CapsuleLevels, testing::ValuesIn(levelCases),
                         [](const testing::TestParamInfo<LevelCase>& info)
                         { return std::string(info.param.name); });

TEST(CapsuleCheck, NamesTheDirectionAndSizeOfALevelDifference)
{
    const auto warnings = CapsuleCheck::check(measure({-20, -20, -50, -20}), {juce::File("/take.wav")});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].text.contains("30.0 dB below")) << warnings[0].text;
    EXPECT_EQ(warnings[0].brief, "capsule 3 -30 dB");
}

TEST(CapsuleCheck, FullScaleSamplesAreReportedPerCapsuleWithTheFileOfFourMonoInputs)
{
    juce::AudioBuffer<double> audio(4, 100);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill(audio.getWritePointer(ch), 0.5, 100);
    // One sample of each polarity, to show both count. They lift this capsule's RMS only from 0.5
    // to about 0.515, so no level warning joins in.
    audio.setSample(1, 50, 1.0);
    audio.setSample(1, 51, -1.0);
    ChannelStatistics statistics;
    statistics.add(audio, 0, 100);

    const auto warnings = CapsuleCheck::check(statistics, {juce::File("/T_1.WAV"), juce::File("/T_2.WAV"),
                                                           juce::File("/T_3.WAV"), juce::File("/T_4.WAV")});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_STREQ(warnings[0].jsonName(), "full_scale");
    EXPECT_EQ(warnings[0].capsule, 1);
    EXPECT_TRUE(
        warnings[0].text.startsWith("capsule 2 (front-right-down, T_2.WAV) has 2 samples at full scale"))
        << warnings[0].text;
}
} // namespace
} // namespace kalto
