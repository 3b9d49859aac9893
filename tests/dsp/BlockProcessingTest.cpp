/*
 * Feeds streams through prepared chains in blocks of varied lengths and compares the output sample
 * by sample. The bypass path is held against the input shifted by 32 samples, in float and in
 * double. The full conversion path runs in two chains, one per precision, that get the same
 * samples, blocks and setting changes. Chains carry state from one call to the next, so the order
 * of the calls is part of what is tested.
 */
#include "support/ChainTestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
template <typename T> class BlockProcessing : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BlockProcessing, SampleTypes);

template <typename T> juce::AudioBuffer<T> delayedBy32(const juce::AudioBuffer<T>& input)
{
    // The input must have at least 32 samples, as the copy length is its length minus 32. Of 400
    // samples, the first 368 land at 32 to 399, the start stays silent and the last 32 drop out.
    juce::AudioBuffer<T> expected(input.getNumChannels(), input.getNumSamples());
    expected.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        expected.copyFrom(ch, 32, input, ch, 0, input.getNumSamples() - 32);
    return expected;
}
} // namespace

TYPED_TEST(BlockProcessing, BypassDelaysByExactly32SamplesWhateverTheBlockLengths)
{
    using T = TypeParam;
    struct Case
    {
        std::vector<int> blocks;
        int impulseAt; // -1: noise on every channel
    };
    // The last list includes an empty block, a single sample and a block of 100, longer than the
    // 64 the chain is prepared for.
    const Case cases[] = {
        {{64}, 0},  // comes out at sample 32 of the first block
        {{64}, 40}, // comes out at sample 8 of the next block
        {{7}, 3},   {{7}, -1}, {{1}, -1}, {{7, 64, 3, 33, 31, 0, 100, 1, 32}, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.blocks) + " impulse at " + std::to_string(c.impulseAt));
        auto chain = makePreparedChain({}, 48000.0, 64);
        juce::AudioBuffer<T> input = noise<T>(400, 21);
        if (c.impulseAt >= 0)
        {
            input.clear();
            // A different height on each channel (1 to 4) makes swapped channels show up as
            // differences.
            for (int ch = 0; ch < 4; ++ch)
                input.setSample(ch, c.impulseAt, (T)(ch + 1));
        }
        EXPECT_EQ(countDifferences(processStream(*chain, input, c.blocks, true), delayedBy32(input)), 0);
    }
}

TYPED_TEST(BlockProcessing, PrepareEmptiesTheBypassDelayLine)
{
    using T = TypeParam;
    auto chain = makePreparedChain({}, 48000.0, 64);
    // The noise leaves its last 32 samples waiting in the delay line; if prepare kept them, they
    // would come out at the start of the silence.
    processStream(*chain, noise<T>(100, 4), {64}, true);
    chain->prepare(48000.0, 64);

    juce::AudioBuffer<T> silence(4, 64);
    silence.clear();
    const auto out = processStream(*chain, silence, {64}, true);
    EXPECT_EQ(out.getMagnitude(0, 64), (T)0);
}

TEST(BlockProcessing, SinglePrecisionGivesTheDoubleResultRounded)
{
    Settings settings;
    settings.lowCut = true;
    settings.rotationDegrees = 30.0f;
    auto single = makePreparedChain(settings, 48000.0, 256);
    auto dual = makePreparedChain(settings, 48000.0, 256);

    const auto inFloat = noise<float>(12000, 5, 0.2);
    juce::AudioBuffer<double> inDouble(4, inFloat.getNumSamples());
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < inFloat.getNumSamples(); ++i)
            inDouble.setSample(ch, i, (double)inFloat.getSample(ch, i));

    // Each call continues both chains from where the last one stopped, so the pieces must be run
    // in stream order.
    auto run = [&](int start, int length)
    {
        juce::AudioBuffer<float> f(4, length);
        juce::AudioBuffer<double> d(4, length);
        for (int ch = 0; ch < 4; ++ch)
        {
            f.copyFrom(ch, 0, inFloat, ch, start, length);
            d.copyFrom(ch, 0, inDouble, ch, start, length);
        }
        const auto outF = processStream(*single, f, {256, 100});
        const auto outD = processStream(*dual, d, {256, 100});
        int differences = 0;
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < length; ++i)
                differences += outF.getSample(ch, i) != (float)outD.getSample(ch, i) ? 1 : 0;
        return differences;
    };

    EXPECT_EQ(run(0, 6000), 0);
    Settings changed;
    changed.coincidence = false;
    changed.rotationDegrees = -45.0f;
    changed.outputFormat = kalto::BFormatConvention::fuma;
    for (auto* chain : {single.get(), dual.get()})
        chain->setSettings(changed);
    // These 6000 samples are 0.125 s, shorter than the 0.2 s fades and the 0.5 s rotation ramp, so
    // this comparison runs while the ramps are moving.
    EXPECT_EQ(run(6000, 6000), 0);
}
