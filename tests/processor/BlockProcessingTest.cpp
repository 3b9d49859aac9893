/*
 * Checks that the output of the processor does not depend on how the samples are delivered: block
 * lengths, blocks longer than prepared, float or double, bypassed or not. Most tests stream the
 * same input through processors prepared alike and count differing samples, with zero as the only
 * accepted result. The processors keep their state between streams, so a second stream continues
 * where the first one ended, and parameter changes made in between are still fading while it runs.
 */
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
// Empty fixture that lets each typed test run once for float and once for double.
template <typename T> class BlockProcessing : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BlockProcessing, SampleTypes);

// Builds the expected bypass output: 32 samples of silence, then the input without its last 32
// samples. For 400 samples that copies 368. The input must hold at least 32 samples, or the copy
// length turns negative.
template <typename T> juce::AudioBuffer<T> delayedBy32(const juce::AudioBuffer<T>& input)
{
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
    // The last pattern mixes an empty block, single samples and a block of 100, which is longer
    // than the prepared 64.
    const Case cases[] = {
        {{64}, 0},  // comes out at sample 32 of the first block
        {{64}, 40}, // comes out at sample 8 of the next block
        {{7}, 3},   {{7}, -1}, {{1}, -1}, {{7, 64, 3, 33, 31, 0, 100, 1, 32}, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.blocks) + " impulse at " + std::to_string(c.impulseAt));
        auto p = makePrepared({}, 48000.0, 64);
        juce::AudioBuffer<T> input = noise<T>(400, 21);
        if (c.impulseAt >= 0)
        {
            input.clear();
            // Each channel gets its own height, 1 to 4, so swapped channels would show up as
            // differences.
            for (int ch = 0; ch < 4; ++ch)
                input.setSample(ch, c.impulseAt, (T)(ch + 1));
        }
        EXPECT_EQ(countDifferences(processStream(*p, input, c.blocks, true), delayedBy32(input)), 0);
    }
}

TYPED_TEST(BlockProcessing, PrepareEmptiesTheBypassDelayLine)
{
    using T = TypeParam;
    auto p = makePrepared({}, 48000.0, 64);
    // Leaves noise in the delay line. Without the reset in prepareToPlay(), its last 32 samples
    // would come out at the start of the silent block.
    processStream(*p, noise<T>(100, 4), {64}, true);
    p->prepareToPlay(48000.0, 64);

    juce::AudioBuffer<T> silence(4, 64);
    silence.clear();
    const auto out = processStream(*p, silence, {64}, true);
    EXPECT_EQ(out.getMagnitude(0, 64), (T)0);
}

// A block longer than the prepared size is processed in parts; the result, meters included, is that
// of the same samples delivered in blocks of the prepared size.
TYPED_TEST(BlockProcessing, LongerBlockThanPreparedMatchesPreparedSizeBlocks)
{
    using T = TypeParam;
    const auto settings = Settings().withHighPass(1.0f).withRotation(20.0f);
    auto longBlocks = makePrepared(settings, 48000.0, 64);
    auto preparedBlocks = makePrepared(settings, 48000.0, 64);
    // Meters are enabled on both processors before any audio runs, so that their readings cover
    // the same samples.
    for (auto* p : {longBlocks.get(), preparedBlocks.get()})
        for (auto* meters : {&p->getInputMeters(), &p->getOutputMeters()})
            for (auto& m : *meters)
                m.enable();

    const auto first = noise<T>(1000, 8, 0.1), second = noise<T>(1000, 9);
    auto outLong = processStream(*longBlocks, first, {200});
    // 64 + 64 + 64 + 8 is 200, so both processors reach every multiple of 200 together and differ
    // only in who does the splitting.
    auto outPrepared = processStream(*preparedBlocks, first, {64, 64, 64, 8});
    EXPECT_EQ(countDifferences(outLong, outPrepared), 0);

    // Fades and ramps running across the parts.
    for (auto* p : {longBlocks.get(), preparedBlocks.get()})
        apply(*p, Settings().withCoincidence(0.0f).withRotation(-90.0f).withOutputFormat(0.0f));
    outLong = processStream(*longBlocks, second, {200});
    outPrepared = processStream(*preparedBlocks, second, {64, 64, 64, 8});
    EXPECT_EQ(countDifferences(outLong, outPrepared), 0);

    // Meter values are compared for exact equality too, so splitting a long block must update
    // level, peak and hold just as separate blocks do.
    for (int i = 0; i < 4; ++i)
        for (auto side : {&Processor::getInputMeters, &Processor::getOutputMeters})
        {
            const auto& a = ((*longBlocks).*side)()[(size_t)i];
            const auto& b = ((*preparedBlocks).*side)()[(size_t)i];
            EXPECT_EQ(a.getLevelValue(), b.getLevelValue());
            EXPECT_EQ(a.getPeakValue(), b.getPeakValue());
            EXPECT_EQ(a.getHoldValue(), b.getHoldValue());
        }
}

TEST(BlockProcessing, SinglePrecisionGivesTheDoubleResultRounded)
{
    const auto settings = Settings().withHighPass(1.0f).withRotation(30.0f);
    auto single = makePrepared(settings, 48000.0, 256);
    auto dual = makePrepared(settings, 48000.0, 256);

    const auto inFloat = noise<float>(12000, 5, 0.2);
    // Widening float to double is exact, so both processors start from identical values and any
    // difference arises in processing.
    juce::AudioBuffer<double> inDouble(4, inFloat.getNumSamples());
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < inFloat.getNumSamples(); ++i)
            inDouble.setSample(ch, i, (double)inFloat.getSample(ch, i));

    // Sends the same section through both processors and counts the samples where the double
    // result, rounded to float, differs from the float result. Sections must be run in order,
    // because the processors carry their state from one call to the next.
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
    // The changes come between the two halves, so samples 6000 to 11999 also cover the transitions
    // in both precisions.
    for (auto* p : {single.get(), dual.get()})
        apply(*p, Settings().withCoincidence(0.0f).withRotation(-45.0f).withOutputFormat(0.0f));
    EXPECT_EQ(run(6000, 6000), 0);
}

TEST(BlockProcessing, MidiBufferIsLeftUntouched)
{
    auto p = makePrepared({}, 48000.0, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 3);
    midi.addEvent(juce::MidiMessage::controllerEvent(2, 7, 64), 40);
    const auto before = midi;

    // One buffer per sample type, so that the four calls below reach both the float and the double
    // overloads, normal and bypassed.
    auto d = noise<double>(64, 1);
    auto f = noise<float>(64, 2);
    p->processBlock(d, midi);
    p->processBlock(f, midi);
    p->processBlockBypassed(d, midi);
    p->processBlockBypassed(f, midi);
    // Compares the raw event bytes, so a changed, moved, added or removed event would be noticed.
    EXPECT_TRUE(midi.data == before.data);
}
