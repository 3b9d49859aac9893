/*
 * Checks how the processor handles whole blocks: bypass, blocks longer than the prepared size, and
 * the MIDI buffer passed along with the audio. The typed tests run once with float and once with
 * double samples. The long-block test drives two processors in step, with the same settings, input
 * and changes, and only the block sizes differ.
 */
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
template <typename T> class ProcessorBlocks : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ProcessorBlocks, SampleTypes);
} // namespace

// The host's bypass delays the audio by exactly the latency the processor reports.
TYPED_TEST(ProcessorBlocks, BypassDelaysByTheReportedLatency)
{
    using T = TypeParam;
    auto p = makePrepared({}, 48000.0, 64);
    const int latency = p->getLatencySamples();
    juce::AudioBuffer<T> input(4, 200);
    input.clear();
    // Each channel gets one impulse of its own height, 1 to 4, so swapped channels would show.
    // With a latency of 32 the impulse at sample 10 must come out at sample 42.
    for (int ch = 0; ch < 4; ++ch)
        input.setSample(ch, 10, static_cast<T>(ch + 1));

    const auto out = processStream(*p, input, {64}, true);
    for (int ch = 0; ch < 4; ++ch)
    {
        EXPECT_EQ(out.getSample(ch, 10 + latency), static_cast<T>(ch + 1));
        // The largest magnitude over the whole output equals the impulse, so nothing louder
        // appears anywhere else.
        EXPECT_EQ(out.getMagnitude(ch, 0, 200), static_cast<T>(ch + 1));
    }
}

// A block longer than the prepared size is processed in parts; the result, meters included, is that
// of the same samples delivered in blocks of the prepared size.
TYPED_TEST(ProcessorBlocks, LongerBlockThanPreparedMatchesPreparedSizeBlocks)
{
    using T = TypeParam;
    Settings settings;
    settings.lowCut = true;
    settings.rotationDegrees = 20.0f;
    auto longBlocks = makePrepared(settings, 48000.0, 64);
    auto preparedBlocks = makePrepared(settings, 48000.0, 64);
    // Meters are switched on before any audio runs, so both processors measure the same samples.
    for (auto* p : {longBlocks.get(), preparedBlocks.get()})
        for (auto* meters : {&p->getInputMeters(), &p->getOutputMeters()})
            for (auto& m : *meters)
                m.enable();

    const auto first = noise<T>(1000, 8, 0.1), second = noise<T>(1000, 9);
    auto outLong = processStream(*longBlocks, first, {200});
    // The sizes add up to 200, so five rounds cover the 1000 samples and cut the stream where the
    // long blocks are expected to be split: after 64, 128 and 192 samples of each.
    auto outPrepared = processStream(*preparedBlocks, first, {64, 64, 64, 8});
    EXPECT_EQ(countDifferences(outLong, outPrepared), 0);

    // Fades and ramps running across the parts.
    Settings changed;
    changed.coincidence = false;
    changed.rotationDegrees = -90.0f;
    changed.outputFormat = kalto::BFormatConvention::fuma;
    for (auto* p : {longBlocks.get(), preparedBlocks.get()})
        apply(*p, changed);
    outLong = processStream(*longBlocks, second, {200});
    outPrepared = processStream(*preparedBlocks, second, {64, 64, 64, 8});
    EXPECT_EQ(countDifferences(outLong, outPrepared), 0);

    for (int i = 0; i < 4; ++i)
        for (auto side : {&Processor::getInputMeters, &Processor::getOutputMeters})
        {
            // The member pointer selects the input or output meters, so one loop body compares
            // both sides.
            const auto& a = ((*longBlocks).*side)()[(size_t)i];
            const auto& b = ((*preparedBlocks).*side)()[(size_t)i];
            EXPECT_EQ(a.getLevelValue(), b.getLevelValue());
            EXPECT_EQ(a.getPeakValue(), b.getPeakValue());
            EXPECT_EQ(a.getHoldValue(), b.getHoldValue());
        }
}

TEST(ProcessorBlocks, MidiBufferIsLeftUntouched)
{
    auto p = makePrepared({}, 48000.0, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 3);
    midi.addEvent(juce::MidiMessage::controllerEvent(2, 7, 64), 40);
    const auto before = midi;

    // Both sample types go through normal and bypassed processing, four calls in all, with the
    // same MIDI buffer.
    auto d = noise<double>(64, 1);
    auto f = noise<float>(64, 2);
    p->processBlock(d, midi);
    p->processBlock(f, midi);
    p->processBlockBypassed(d, midi);
    p->processBlockBypassed(f, midi);
    EXPECT_TRUE(midi.data == before.data);
}
