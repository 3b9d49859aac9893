#include "take/ChannelStatistics.h"
#include "dsp/VectorKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace kalto
{
namespace
{
// Four channels of noise, each louder and further off zero than the one before.
juce::AudioBuffer<double> offsetNoise(int frames, int seed)
{
    juce::AudioBuffer<double> audio(4, frames);
    juce::Random random(seed);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample(ch, i, 0.05 * ch + (ch + 1) * 0.1 * (2.0 * random.nextDouble() - 1.0));
    return audio;
}

// Figures over a signal fed in uneven blocks (odd lengths, a single frame, an empty block) equal those
// computed in one plain pass, so neither the two-lane sums nor the odd last frame lose a sample.
TEST(ChannelStatistics, FiguresOverUnevenBlocksMatchAPlainPass)
{
    const int frames = 1001;
    auto audio = offsetNoise(frames, 7);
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

namespace
{
// The wide loops must reproduce the SSE2 loop's partial sums exactly, so a take's figures do not
// depend on the machine it is converted on.
TEST(ChannelStatistics, FiguresAreTheSameAtEveryVectorWidth)
{
    const int frames = 4099;
    auto audio = offsetNoise(frames, 11);
    audio.setSample(0, 5, 1.0);
    audio.setSample(1, 4098, -1.0);
    audio.setSample(3, 77, std::nan(""));

    using Level = kalto::VectorKernels::Level;
    auto measure = [&](Level level)
    {
        kalto::VectorKernels::limitLevel(level);
        ChannelStatistics statistics;
        for (int start = 0; start < frames; start += 1000)
            statistics.add(audio, start, std::min(1000, frames - start));
        kalto::VectorKernels::limitLevel(Level::avx512);
        return statistics;
    };
    const auto baseline = measure(Level::baseline);
    for (auto level : {Level::avx2, Level::avx512})
    {
        const auto wide = measure(level);
        for (int ch = 0; ch < 4; ++ch)
        {
            const auto a = baseline.get(ch), b = wide.get(ch);
            EXPECT_EQ(std::memcmp(&a.rms, &b.rms, sizeof(double)), 0) << ch << " level " << (int)level;
            EXPECT_EQ(std::memcmp(&a.dcOffset, &b.dcOffset, sizeof(double)), 0) << ch;
            EXPECT_EQ(std::memcmp(&a.peak, &b.peak, sizeof(double)), 0) << ch;
            EXPECT_EQ(a.fullScaleSamples, b.fullScaleSamples) << ch;
        }
    }
}
} // namespace
} // namespace kalto
