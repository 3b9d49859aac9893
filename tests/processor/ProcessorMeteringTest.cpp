/*
 * Checks that the input meters read the signal before the low-cut and the output meters the
 * finished result. The same signal runs through two processors that differ only in the low-cut
 * setting, and read() stores the meter values of each. The input readings must then agree exactly
 * between the runs, while the output level must drop.
 */
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;

namespace
{
struct Readings
{
    // Entries 0 to 3 are the inputs and 4 to 7 the outputs.
    float peak[8], level[8], hold[8];
};

Readings read(Processor& p)
{
    Readings r{};
    int i = 0;
    for (auto* meters : {&p.getInputMeters(), &p.getOutputMeters()})
        for (auto& m : *meters)
        {
            r.peak[i] = m.readPeak();
            r.hold[i] = m.readHold();
            r.level[i] = m.readLevel();
            ++i;
        }
    return r;
}
} // namespace

// The input meters watch the capsules as delivered, before the low-cut; the output meters watch
// the finished channels.
TEST(ProcessorMetering, InputMetersSeeTheRawCapsulesWhateverTheLowCut)
{
    // One second of a 10 Hz sine, ten full periods. Peaks run from 0.2 to 0.8 across the channels,
    // so every capsule has its own reading below full scale.
    juce::AudioBuffer<double> input(4, 48000);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(
                ch, i, 0.2 * (ch + 1) * std::sin(2.0 * 3.141592653589793 * 10.0 * (i + 100 * ch) / 48000.0));

    Readings readings[2];
    for (int lowCut = 0; lowCut < 2; ++lowCut)
    {
        auto settings = plainFuMa(false);
        settings.lowCut = lowCut == 1;
        auto p = makePrepared(settings, 48000.0, 512);
        // Fatal, because read() fills arrays with room for exactly four meters per side.
        ASSERT_EQ(p->getInputMeters().size(), 4u);
        ASSERT_EQ(p->getOutputMeters().size(), 4u);
        for (auto* meters : {&p->getInputMeters(), &p->getOutputMeters()})
            for (auto& m : *meters)
                m.enable();

        const auto out = processStream(*p, input, {512});
        readings[lowCut] = read(*p);
        for (int ch = 0; ch < 4; ++ch)
        {
            EXPECT_EQ(readings[lowCut].hold[ch], (float)input.getMagnitude(ch, 0, input.getNumSamples()));
            EXPECT_EQ(readings[lowCut].hold[4 + ch],
                      juce::jmin(1.0f, (float)out.getMagnitude(ch, 0, out.getNumSamples())));
        }
    }

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(readings[0].peak[i], readings[1].peak[i]);
        EXPECT_EQ(readings[0].level[i], readings[1].level[i]);
        EXPECT_EQ(readings[0].hold[i], readings[1].hold[i]);
    }
    // At 10 Hz the low-cut takes about 18 dB off, which the output meters show.
    EXPECT_LT(readings[1].level[4], 0.1f * readings[0].level[4]);
}
