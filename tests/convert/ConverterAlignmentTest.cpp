// Default output is time-aligned with the input; --no-align keeps the signal path's latency.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct AlignmentCase
{
    const char* coincidence;
    int latency;          // what the path taken delays by
    int impulseTolerance; // how far the aligned W peak may sit from the input impulse
};

class ConverterAlignment : public testing::TestWithParam<AlignmentCase>
{
protected:
    TestAudio convert(const TestAudio& input, bool align)
    {
        const auto in = folder.file("in.wav");
        const auto out = folder.file(align ? "aligned.wav" : "raw.wav");
        input.write(in, 24);
        std::vector<std::string> arguments{in.getFullPathName().toStdString(),
                                           "-o",
                                           out.getFullPathName().toStdString(),
                                           "--force",
                                           "--quiet",
                                           "--format",
                                           "fuma",
                                           "--sample-format",
                                           "float32",
                                           "--coincidence",
                                           GetParam().coincidence};
        if (!align)
            arguments.push_back("--no-align");
        const auto run = ConverterRun::run(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return TestAudio::read(out);
    }

    ScratchFolder folder;
};

TEST_P(ConverterAlignment, AlignedOutputIsTheRawOutputAdvancedByTheLatencyWithItsTailFlushed)
{
    const int latency = GetParam().latency;
    const auto input = TestAudio::noise(4, 4811, 48000.0, 24, 0.3, 3);
    const auto aligned = convert(input, true);
    const auto raw = convert(input, false);

    ASSERT_EQ(aligned.frames(), input.frames());
    ASSERT_EQ(raw.frames(), input.frames());
    for (size_t ch = 0; ch < 4; ++ch)
    {
        for (int i = 0; i + latency < input.frames(); ++i)
            ASSERT_EQ(aligned.channels[ch][(size_t)i], raw.channels[ch][(size_t)(i + latency)])
                << "channel " << ch << " frame " << i;

        // The last frames carry the filters' response to the input's end, not silence.
        double tail = 0.0;
        for (int i = input.frames() - juce::jmax(1, latency); i < input.frames(); ++i)
            tail += std::abs(aligned.channels[ch][(size_t)i]);
        EXPECT_GT(tail, 0.0) << "channel " << ch;
    }
}

TEST_P(ConverterAlignment, ImpulseComesOutWhereItWentIn)
{
    TestAudio input = TestAudio::noise(4, 2000, 48000.0, 24, 0.0, 1);
    input.channels[0][1000] = 0.5;
    const auto aligned = convert(input, true);
    ASSERT_EQ(aligned.frames(), input.frames());

    const auto& w = aligned.channels[0];
    const auto peak =
        std::max_element(w.begin(), w.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    EXPECT_LE(std::abs((int)(peak - w.begin()) - 1000), GetParam().impulseTolerance);
}

// The correction filters' main tap is 31 samples in, while the processor reports (and the
// converter removes) 32, as a latency-compensating host would: the peak lands one sample early.
INSTANTIATE_TEST_SUITE_P(CoincidenceOnAndOff, ConverterAlignment,
                         testing::Values(AlignmentCase{"on", 32, 1}, AlignmentCase{"off", 0, 0}),
                         [](const testing::TestParamInfo<AlignmentCase>& info)
                         { return std::string("coincidence_") + info.param.coincidence; });
} // namespace
