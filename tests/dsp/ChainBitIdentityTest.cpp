#include "support/ReferenceChain.h"
#include "support/VectorLevels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 2048;

// Every stage active: low-cut on, correction on, rotation 37 degrees, ambiX.
Settings everyStageActive()
{
    Settings settings;
    settings.lowCut = true;
    settings.coincidence = true;
    settings.rotationDegrees = 37.0f;
    return settings;
}

struct Change
{
    int atSample; // applied before the first block that starts at or after this sample
    Settings settings;
};

// Overlapping fades and ramps of every kind: low-cut and correction fades both ways, orientation
// and output-format matrix ramps, rotation ramps (one ending at 0 degrees, where the stage is
// skipped again).
std::vector<Change> script()
{
    Settings a = everyStageActive();
    a.lowCut = false;
    a.rotationDegrees = -120.0f;
    Settings b = a;
    b.coincidence = false;
    Settings c = b;
    c.lowCut = true;
    c.orientation = kalto::Orientation::endfire;
    Settings d = c;
    d.coincidence = true;
    d.outputFormat = kalto::BFormatConvention::fuma;
    Settings e = d;
    e.rotationDegrees = 0.0f;
    e.orientation = kalto::Orientation::upsideDown;
    return {{3000, a}, {8000, b}, {15000, c}, {20000, d}, {30000, e}};
}

// Noise, a stretch of silence long enough for the low-cut state to snap to zero, then quiet noise.
juce::AudioBuffer<double> input()
{
    auto x = noise<double>(70000, 5);
    for (int ch = 0; ch < 4; ++ch)
    {
        juce::FloatVectorOperations::clear(x.getWritePointer(ch, 45000), 15000);
        juce::FloatVectorOperations::multiply(x.getWritePointer(ch, 60000), 1e-6, 10000);
    }
    return x;
}

long firstBitDifference(const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b, int channel)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (std::memcmp(a.getReadPointer(channel, i), b.getReadPointer(channel, i), sizeof(double)) != 0)
            return i;
    return -1;
}
} // namespace

TEST(VectorisedChain, MatchesTheScalarReferenceBitForBit)
{
    const auto in = input();
    const auto changes = script();
    const std::vector<std::vector<int>> blockPatterns{
        {32}, {64}, {512}, {2048}, {1, 31, 500, 2048, 3, 64, 777}};

    for (const auto& pattern : blockPatterns)
    {
        SCOPED_TRACE("first block length " + std::to_string(pattern.front()));
        forEachSupportedLevel(
            [&]
            {
                auto chain = makePreparedChain(everyStageActive(), sampleRate, maxBlock);
                ReferenceChain<> reference(everyStageActive(), sampleRate);

                auto fast = copyOf(in), slow = copyOf(in);
                size_t nextChange = 0;
                for (int start = 0, k = 0; start < in.getNumSamples(); ++k)
                {
                    for (; nextChange < changes.size() && changes[nextChange].atSample <= start; ++nextChange)
                    {
                        chain->setSettings(changes[nextChange].settings);
                        reference.apply(changes[nextChange].settings);
                    }

                    const int n = juce::jmin(pattern[(size_t)k % pattern.size()], in.getNumSamples() - start);
                    juce::AudioBuffer<double> fastBlock(fast.getArrayOfWritePointers(), 4, start, n);
                    juce::AudioBuffer<double> slowBlock(slow.getArrayOfWritePointers(), 4, start, n);
                    chain->process(fastBlock);
                    reference.process(slowBlock);
                    start += n;
                }

                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_EQ(firstBitDifference(fast, slow, ch), -1) << "channel " << ch;
            });
    }
}
