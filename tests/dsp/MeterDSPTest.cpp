#include "dsp/MeterDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr int blockSize = 512;

// A meter at 48 kHz with 512-sample blocks, enabled, on a millisecond clock the test moves.
class MeterDSPTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        meter.setMillisecondClock([this] { return now; });
        meter.prepare(48000.0, blockSize);
        meter.enable();
    }

    // Blocks of a 1 kHz sine (whole periods per block; one sample per period hits the crest exactly).
    void sine(int blocks, double amplitude)
    {
        juce::AudioBuffer<double> b(1, blockSize);
        for (int k = 0; k < blocks; ++k)
        {
            for (int i = 0; i < blockSize; ++i)
                b.setSample(0, i,
                            amplitude * std::sin(2.0 * pi * 1000.0 * (double)(sampleIndex + i) / 48000.0));
            sampleIndex += blockSize;
            meter.process(b, 0);
        }
    }

    void silence(int blocks = 1)
    {
        juce::AudioBuffer<double> b(1, blockSize);
        b.clear();
        for (int k = 0; k < blocks; ++k)
            meter.process(b, 0);
    }

    uint32_t now = 1000;
    long long sampleIndex = 0;
    juce::MeterDSP<double> meter;
};
} // namespace

TEST_F(MeterDSPTest, PrepareDerivesTheConstantsFromRateAndBlockLength)
{
    EXPECT_NEAR(meter.getMsCoefficient(), 0.9999040635566535, 1e-16);
    EXPECT_EQ(meter.getHoldSamples(), 120000);
    EXPECT_EQ(meter.getPeakDecayPerBlock(), 0.9638290405273438f);
}

TEST_F(MeterDSPTest, FullScaleSineReadsHalfPowerAndUnitPeak)
{
    // The follower's time constant is about 0.217 s: 20 blocks (0.213 s) reach about 1 - 1/e of the way.
    sine(20, 1.0);
    EXPECT_NEAR(meter.readLevel(), 0.5 * (1.0 - std::exp(-0.2133 / 0.2171)), 0.01);

    sine(170, 1.0);
    EXPECT_NEAR(meter.readLevel(), 0.5, 0.005);
    EXPECT_EQ(meter.readPeak(), 1.0f);
    EXPECT_EQ(meter.readHold(), 1.0f);
}

TEST_F(MeterDSPTest, PeakHoldsThenFallsAndHoldStepsDownWithIt)
{
    sine(10, 1.0);
    const float decay = meter.getPeakDecayPerBlock();

    float expectedPeak = 1.0f;
    float expectedHold = 1.0f;
    for (int k = 1; k <= 600; ++k)
    {
        silence();
        // 15 blocks of 512 samples: the count must exceed 0.15 s (7200 samples) before the release.
        if (k > 15 && expectedPeak > 1e-05f)
            expectedPeak = expectedPeak * decay;
        // The hold lasts until more than 120000 samples (235 blocks) have passed since it was set.
        if (k % 235 == 0)
            expectedHold = expectedPeak;
        ASSERT_EQ(meter.getPeakValue(), expectedPeak) << "block " << k;
        ASSERT_EQ(meter.getHoldValue(), expectedHold) << "block " << k;
    }
    EXPECT_LE(expectedPeak, 1e-05f);
    EXPECT_GT(expectedPeak, 1e-05f * decay);
}

TEST_F(MeterDSPTest, LouderPeakDuringTheHoldRaisesPeakAndHoldAndRestartsTheirCounts)
{
    sine(4, 0.5);
    silence(5);
    sine(1, 0.8);
    EXPECT_EQ(meter.getPeakValue(), 0.8f);
    EXPECT_EQ(meter.getHoldValue(), 0.8f);
    silence(15);
    EXPECT_EQ(meter.getPeakValue(), 0.8f);
    silence();
    EXPECT_LT(meter.getPeakValue(), 0.8f);
}

TEST_F(MeterDSPTest, StalledAudioFallsByWallClockTimeAcrossTheCounterWrap)
{
    now = 0xfffffff0u;
    meter.prepare(48000.0, blockSize);
    sine(1, 0.5);
    const float level = meter.getLevelValue();
    ASSERT_GT(level, 0.0f);

    // While blocks arrive the reader sees its values unchanged.
    EXPECT_EQ(meter.readPeak(), 0.5f);
    EXPECT_EQ(meter.readLevel(), level);
    EXPECT_FALSE(meter.isStalled());

    // 100 ms without a block (4800 samples, more than two blocks): peak falls 30 dB/s, level 40 dB/s.
    now += 100;
    EXPECT_NEAR(meter.readPeak(), 0.5 * std::pow(10.0, -0.15), 1e-6);
    EXPECT_TRUE(meter.isStalled());
    EXPECT_EQ(meter.getStallCount(), 2 * blockSize);
    EXPECT_NEAR(meter.readLevel(), level * std::pow(10.0, -0.2), 1e-6 * level);

    now += 1000;
    EXPECT_NEAR(meter.readPeak(), 0.5 * std::pow(10.0, -0.15 - 1.5), 1e-7);
    EXPECT_NEAR(meter.readLevel(), level * std::pow(10.0, -0.2 - 2.0), 1e-6 * level);

    // 100 dB or more of fall in one step silences the value.
    now += 4000;
    EXPECT_EQ(meter.readPeak(), 0.0f);
    EXPECT_EQ(meter.readLevel(), 0.0f);

    // The next processed block ends the stall.
    sine(1, 0.5);
    EXPECT_FALSE(meter.isStalled());
    EXPECT_EQ(meter.getStallCount(), 0);
    EXPECT_EQ(meter.readPeak(), 0.5f);
}

TEST_F(MeterDSPTest, DisabledMeterIsFrozenAndEnableResetsOnlyLevelAndPeak)
{
    meter.disable();
    sine(3, 1.0);
    EXPECT_EQ(meter.getPeakValue(), 0.0f);
    EXPECT_EQ(meter.getLevelValue(), 0.0f);
    EXPECT_EQ(meter.getHoldValue(), 0.0f);
    EXPECT_EQ(meter.getStallCount(), 0);

    meter.enable();
    sine(3, 1.0);
    meter.disable();
    const float peak = meter.getPeakValue(), level = meter.getLevelValue(), hold = meter.getHoldValue();
    const int stallCount = meter.getStallCount();
    silence(300);
    EXPECT_EQ(meter.getPeakValue(), peak);
    EXPECT_EQ(meter.getLevelValue(), level);
    EXPECT_EQ(meter.getHoldValue(), hold);
    EXPECT_EQ(meter.getStallCount(), stallCount);

    meter.enable();
    EXPECT_EQ(meter.getPeakValue(), 0.0f);
    EXPECT_EQ(meter.getLevelValue(), 0.0f);
    EXPECT_EQ(meter.getHoldValue(), hold);
    EXPECT_EQ(meter.readHold(), 1.0f);
}

TEST_F(MeterDSPTest, EmptyBlockAndNegativeChannel)
{
    sine(2, 1.0);
    const float peak = meter.getPeakValue(), hold = meter.getHoldValue(), level = meter.getLevelValue();
    const int stallCount = meter.getStallCount();

    juce::AudioBuffer<double> b(1, blockSize);
    b.clear();
    meter.process(b, -1);
    EXPECT_EQ(meter.getStallCount(), stallCount - blockSize);
    EXPECT_EQ(meter.getLevelValue(), level);
    EXPECT_EQ(meter.getPeakValue(), peak);

    juce::AudioBuffer<double> empty(1, 0);
    meter.process(empty, 0);
    EXPECT_EQ(meter.getStallCount(), stallCount - blockSize);
    EXPECT_EQ(meter.getLevelValue(), 0.0f);
    EXPECT_EQ(meter.getPeakValue(), peak);
    EXPECT_EQ(meter.getHoldValue(), hold);
}
