// Direction and level over a two-hour take: the windows double so there are never more than a few
// hundred of them, yet each still tells where the sound came from and how loud it was, and the
// slate and the dominant directions are found. B-format is made directly (W = s, X, Y, Z = s times
// the direction), at a low rate so two hours pass quickly.

#include "take/DirectionAnalyser.h"
#include "take/LevelTimeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalto
{
namespace
{
constexpr double rate = 1000.0;
constexpr juce::int64 twoHours = 7200 * 1000;

// Plane-wave B-format (W, X, Y, Z in channels 0 to 3) of noise from azimuth 30 for the first hour
// and from azimuth -100, elevation 40 for the second at twice the level, fed in uneven blocks.
template <typename Feed> void twoHourTake(Feed&& feed)
{
    juce::Random random(3);
    juce::AudioBuffer<double> block(4, 1777);
    for (juce::int64 done = 0; done < twoHours;)
    {
        const int n = (int)juce::jmin<juce::int64>(block.getNumSamples() - (done % 5), twoHours - done);
        for (int s = 0; s < n; ++s)
        {
            const bool firstHour = done + s < twoHours / 2;
            const double az = juce::degreesToRadians(firstHour ? 30.0 : -100.0);
            const double el = juce::degreesToRadians(firstHour ? 0.0 : 40.0);
            const double x = (firstHour ? 0.1 : 0.2) * (2.0 * random.nextDouble() - 1.0);
            block.setSample(0, s, x);
            block.setSample(1, s, x * std::cos(el) * std::cos(az));
            block.setSample(2, s, x * std::cos(el) * std::sin(az));
            block.setSample(3, s, x * std::sin(el));
        }
        feed(block, n);
        done += n;
    }
}

TEST(DirectionAnalyser, TwoHourTakeKeepsFewWindowsThatStillShowEachHour)
{
    DirectionAnalyser analyser({0, 1, 2, 3}, rate);
    LevelTimeline levels(4, rate);
    twoHourTake(
        [&](const juce::AudioBuffer<double>& block, int n)
        {
            analyser.process(block, 0, n);
            levels.add(block, 0, n);
        });
    const auto summary = analyser.summarise();

    ASSERT_LE(summary.windows.size(), (size_t)DirectionAnalyser::maxWindows);
    ASSERT_GT(summary.windows.size(), (size_t)DirectionAnalyser::maxWindows / 2);
    ASSERT_LE(levels.getNumWindows(), LevelTimeline::maxWindows);
    ASSERT_GT(levels.getNumWindows(), LevelTimeline::maxWindows / 2);
    EXPECT_NEAR(levels.getNumWindows() * levels.getWindowSeconds(), 7200.0, levels.getWindowSeconds());

    double shares = 0.0;
    for (const auto& w : summary.windows)
    {
        const bool firstHour = w.startSeconds + summary.windowSeconds <= 3600.0;
        const bool secondHour = w.startSeconds >= 3600.0;
        if (firstHour)
        {
            EXPECT_NEAR(w.azimuthDegrees, 30.0, 0.5) << w.startSeconds;
            EXPECT_NEAR(w.elevationDegrees, 0.0, 0.5) << w.startSeconds;
            EXPECT_NEAR(w.wRmsDb, 20.0 * std::log10(0.1 / std::sqrt(3.0)), 0.2) << w.startSeconds;
        }
        if (secondHour)
        {
            EXPECT_NEAR(w.azimuthDegrees, -100.0, 0.5) << w.startSeconds;
            EXPECT_NEAR(w.elevationDegrees, 40.0, 0.5) << w.startSeconds;
        }
        shares += w.share;
    }
    EXPECT_NEAR(shares, 1.0, 1e-9);

    for (int w = 0; w < levels.getNumWindows(); ++w)
    {
        const double start = w * levels.getWindowSeconds();
        const bool firstHour = start + levels.getWindowSeconds() <= 3600.0, secondHour = start >= 3600.0;
        if (firstHour || secondHour)
        {
            EXPECT_NEAR(levels.getRms(0, w), (firstHour ? 0.1 : 0.2) / std::sqrt(3.0), 0.004) << start;
        }
    }

    // The second hour is four times the energy of the first.
    ASSERT_EQ(summary.dominant.size(), 2u);
    EXPECT_NEAR(summary.dominant[0].azimuthDegrees, -100.0, 0.5);
    EXPECT_NEAR(summary.dominant[0].elevationDegrees, 40.0, 0.5);
    EXPECT_NEAR(summary.dominant[0].share, 0.8, 0.01);
    EXPECT_NEAR(summary.dominant[0].seconds, 5400.0, 5.0);
    EXPECT_NEAR(summary.dominant[1].azimuthDegrees, 30.0, 0.5);
    EXPECT_NEAR(summary.dominant[1].share, 0.2, 0.01);

    ASSERT_EQ(summary.slate.size(), 1u);
    EXPECT_NEAR(summary.slate[0].azimuthDegrees, 30.0, 0.5);
    EXPECT_NEAR(summary.slate[0].share, 1.0, 1e-9);
}
} // namespace
} // namespace kalto
