#include "ChannelStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Figures over a signal fed in uneven blocks (odd lengths, a single frame, an empty block) equal those
// computed in one plain pass, so neither the two-lane sums nor the odd last frame lose a sample.
TEST(ChannelStatistics, FiguresOverUnevenBlocksMatchAPlainPass)
{
    const int frames = 1001;
    juce::AudioBuffer<double> audio(4, frames);
    juce::Random random(7);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample(ch, i, 0.05 * ch + (ch + 1) * 0.1 * (2.0 * random.nextDouble() - 1.0));
    audio.setSample(2, 10, -1.0);                // the smallest 16-bit code
    audio.setSample(2, 1000, 32767.0 / 32768.0); // the largest, on the odd last frame
    audio.setSample(3, 500, 1.5);                // beyond full scale in a float file
    audio.setSample(1, 20, 32766.0 / 32768.0);   // one step below: not full scale

    ChannelStatistics statistics;
    int start = 0;
    for (int size : {0, 1, 2, 333, 7, 658})
    {
        statistics.add(audio, start, size);
        start += size;
    }
    ASSERT_EQ(statistics.getFrames(), frames);

    const juce::int64 expectedFullScale[] = {0, 0, 2, 1};
    for (int ch = 0; ch < 4; ++ch)
    {
        double squares = 0.0, sum = 0.0, peak = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            const double x = audio.getSample(ch, i);
            squares += x * x;
            sum += x;
            peak = std::max(peak, std::abs(x));
        }
        const auto f = statistics.get(ch);
        EXPECT_NEAR(f.rms, std::sqrt(squares / frames), 1e-12) << ch;
        EXPECT_NEAR(f.dcOffset, sum / frames, 1e-12) << ch;
        EXPECT_EQ(f.peak, peak) << ch;
        EXPECT_EQ(f.fullScaleSamples, expectedFullScale[ch]) << ch;
    }
}
} // namespace
