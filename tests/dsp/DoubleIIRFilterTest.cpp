/*
 * Tests one filter section on its own, processing blocks in place. Without coefficients it must
 * leave samples untouched; with the 48 kHz low-cut design, its two state values must reach exact
 * zero during silence and stay there.
 */
#include "dsp/DoubleIIRFilter.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DoubleIIRFilter, InactiveSectionLeavesSamplesUnchanged)
{
    juce::DoubleIIRFilter section;
    // 1e-310 is a subnormal double, so flushing it to zero on the way through would show up in the
    // comparison.
    std::vector<double> samples{1.0, -0.5, 1e-310, 3.0};
    const auto input = samples;
    section.processSamples(samples.data(), (int)samples.size());
    EXPECT_EQ(samples, input);
}

TEST(DoubleIIRFilter, StateSnapsToZeroInSilenceAndOutputBecomesExactZeros)
{
    const auto c = kalto::ABConversionChain::designLowCut(48000.0);
    juce::DoubleIIRFilter section;
    section.setCoefficients(c[0], c[1], c[2], c[3], c[4]);

    std::vector<double> block(512, 0.0);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (i % 7 == 0) ? 0.8 : -0.1;
    section.processSamples(block.data(), (int)block.size());
    // Without a non-zero state the loop below would end at once and prove nothing.
    ASSERT_NE(section.getZ1(), 0.0);

    // The section's time constant is about 14 ms; well within a second the state must be gone.
    const double threshold = (double)1e-8f;
    // The limit of 100 blocks is 51200 samples, about 1.07 s at 48 kHz.
    int silentBlocks = 0;
    for (; silentBlocks < 100 && (section.getZ1() != 0.0 || section.getZ2() != 0.0); ++silentBlocks)
    {
        std::fill(block.begin(), block.end(), 0.0);
        section.processSamples(block.data(), (int)block.size());
        // After each block a state value is either exactly zero or larger in magnitude than the
        // threshold, never a tiny remainder.
        for (double z : {section.getZ1(), section.getZ2()})
            EXPECT_TRUE(z == 0.0 || z < -threshold || z > threshold) << z;
    }
    EXPECT_LT(silentBlocks, 100);

    for (int k = 0; k < 3; ++k)
    {
        std::fill(block.begin(), block.end(), 0.0);
        section.processSamples(block.data(), (int)block.size());
        for (double y : block)
            ASSERT_EQ(y, 0.0);
    }
}
