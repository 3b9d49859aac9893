// The converter's output against the plug-in's processor driven directly, sample for sample.

#include "take/ConversionJob.h"
#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalto
{
namespace
{
// One row of the comparison, told twice: the arguments go to the converter, and the plain values
// go to pluginFloatPath, which never sees the arguments. The two must be edited together, because
// a row whose halves disagree shows up as a sample mismatch and not as a bad setting.
struct Setting
{
    // Becomes the first part of the test's name, so it has to be unique in the table and made of
    // letters and digits, as GoogleTest demands.
    const char* name;
    std::vector<std::string> arguments;
    // What the arguments mean for the processor, stated independently of the converter's code.
    bool highPass, coincidence;
    // Degrees from -180 to 180, the range pluginFloatPath maps onto 0 to 1.
    float rotation;
    // Choice indices: orientation 1 goes with UpsideDown and 2 with endfire; output format 0 goes
    // with fuma and 1 with the default.
    int orientation, outputFormat;
    // Without align, nothing is padded or dropped in the expected output. monoInputs changes how
    // the input is handed over, not what is expected.
    bool align, monoInputs;
};

// Option values are spelt in mixed case in places (FuMa, ON, Off), so a row passes only if the
// converter accepts them whatever their case.
const Setting settings[] = {
    {"Defaults", {}, false, true, 0.0f, 0, 1, true, false},
    // A level microphone skips the tilt stage altogether.
    {"LevelTiltGiven", {"--pitch", "0", "--roll", "-0"}, false, true, 0.0f, 0, 1, true, false},
    {"FumaUpsideDownHighPassFromMonoFiles",
     {"--format", "FuMa", "--orientation", "UpsideDown", "--rotation", "90", "--highpass", "ON"},
     true,
     true,
     90.0f,
     1,
     0,
     true,
     true},
    {"EndfireWithoutCoincidence",
     {"--orientation", "endfire", "--rotation", "-135", "--coincidence", "off"},
     false,
     false,
     -135.0f,
     2,
     1,
     true,
     false},
    {"HalfTurnHighPassWithoutCoincidence",
     {"--format", "fuma", "--rotation", "180", "--highpass", "on", "--coincidence", "Off"},
     true,
     false,
     180.0f,
     0,
     0,
     true,
     true},
    {"NotAligned",
     {"--no-align", "--rotation", "37", "--highpass", "on"},
     true,
     true,
     37.0f,
     0,
     1,
     false,
     false},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Setting.
// Without it a failing case would print the struct as raw bytes.
void PrintTo(const Setting& setting, std::ostream* os)
{
    *os << setting.name;
}

// Takes the host's 0 to 1 scale, not the parameter's own units. The id must exist in the tree: the
// pointer that getParameter returns is used directly.
void setNormalised(ZedUdurudavorAudioProcessor& p, const char* id, float normalised)
{
    p.parameterTree->getParameter(id)->setValueNotifyingHost(normalised);
}

// The plug-in as a single-precision host runs it: parameters set, prepared, then fixed-size blocks.
// With alignment, the input is followed by 32 samples of silence (coincidence on) and the first
// 32 output samples are dropped.
std::vector<std::vector<float>> pluginFloatPath(const TestAudio& input, const Setting& s, int blockSize)
{
    ZedUdurudavorAudioProcessor p(ZedUdurudavorAudioProcessor::Analytics::disabled);
    setNormalised(p, "param_highPass", s.highPass ? 1.0f : 0.0f);
    setNormalised(p, "param_coincidence", s.coincidence ? 1.0f : 0.0f);
    // -180 to 180 degrees becomes 0 to 1: -135 gives 45 / 360 = 0.125 and 90 gives 0.75.
    setNormalised(p, "param_rotation", (s.rotation + 180.0f) / 360.0f);
    // Three choices spread over 0 to 1, so 0, 1 and 2 become 0, 0.5 and 1.
    setNormalised(p, "param_orientation", (float)s.orientation / 2.0f);
    setNormalised(p, "param_outputFormat", (float)s.outputFormat);
    p.prepareToPlay(input.sampleRate, blockSize);

    // With coincidence off there is no delay to make up for, so both the padding and the drop are
    // zero even when aligning.
    const int skip = s.align && s.coincidence ? 32 : 0;
    const int total = input.frames() + skip;
    std::vector<std::vector<float>> out(4);
    juce::AudioBuffer<float> block(4, blockSize);
    juce::MidiBuffer midi;
    for (int position = 0; position < total; position += blockSize)
    {
        const int n = std::min(blockSize, total - position);
        // Shrinks the last block without reallocating. The old contents are not preserved or
        // cleared, so the loop below has to set every sample, silence included.
        block.setSize(4, n, false, false, true);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample(ch, i,
                                position + i < input.frames()
                                    ? (float)input.channels[(size_t)ch][(size_t)(position + i)]
                                    : 0.0f);
        p.processBlock(block, midi);
        // position + i counts frames of the padded stream. With blocks of 1000 and a skip of 32,
        // the first block keeps 968 frames; with blocks of 1, the first 32 blocks keep none.
        // Either way input.frames() frames remain.
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < n; ++i)
                if (position + i >= skip)
                    out[(size_t)ch].push_back(block.getSample(ch, i));
    }
    return out;
}

using MatchParams = std::tuple<Setting, double, int>;

class ConverterMatchesPlugin : public testing::TestWithParam<MatchParams>
{
};

// Writes the input to disk for the converter, then feeds the same samples from memory to
// pluginFloatPath and compares the two results.
TEST_P(ConverterMatchesPlugin, Float32OutputIsThePluginsFloatPathBitForBit)
{
    const auto& [setting, rate, blockSize] = GetParam();
    ScratchFolder folder;

    // An odd length, so the last block is a partial one, and more chunks than the converter keeps in
    // flight between its reading, processing and writing stages.
    const int frames = (ConversionJob::chunksInFlight + 1) * ConversionJob::targetChunkFrames + 37;
    const auto input = TestAudio::noise(4, frames, rate, 24, 0.4, 7);
    std::vector<std::string> arguments = setting.arguments;
    if (setting.monoInputs)
    {
        // The order of the file arguments is the channel order, so channel 0 must be passed first.
        for (int ch = 0; ch < 4; ++ch)
        {
            const auto file = folder.file("capsule" + juce::String(ch + 1) + ".wav");
            input.channel(ch).write(file, 24);
            arguments.push_back(file.getFullPathName().toStdString());
        }
    }
    else
    {
        input.write(folder.file("a-format.wav"), 24);
        arguments.push_back(folder.file("a-format.wav").getFullPathName().toStdString());
    }
    const auto output = folder.file("b-format.wav");
    // float32 output avoids rounding to integers, which would make an exact comparison impossible.
    // The block size is the one the processor is driven with.
    arguments.insert(arguments.end(),
                     {"--quiet", "--sample-format", "float32", "--block-size", std::to_string(blockSize),
                      "-o", output.getFullPathName().toStdString()});

    const auto run = ConverterRun::run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto written = TestAudio::read(output);
    ASSERT_EQ(written.channels.size(), 4u);
    EXPECT_TRUE(written.isFloat);
    EXPECT_EQ(written.sampleRate, rate);
    ASSERT_EQ(written.frames(), input.frames());

    const auto expected = pluginFloatPath(input, setting, blockSize);
    // Widening a float to double is exact, so any difference in value is caught without a
    // tolerance. The first mismatch ends the test, which keeps a shifted output from printing one
    // message per sample.
    for (size_t ch = 0; ch < 4; ++ch)
    {
        ASSERT_EQ(expected[ch].size(), (size_t)input.frames());
        for (size_t i = 0; i < expected[ch].size(); ++i)
            if (written.channels[ch][i] != (double)expected[ch][i])
                FAIL() << "channel " << ch << " frame " << i << ": " << written.channels[ch][i]
                       << " instead of " << expected[ch][i];
    }
}

INSTANTIATE_TEST_SUITE_P(SettingsRatesBlockSizes, ConverterMatchesPlugin,
                         testing::Combine(testing::ValuesIn(settings),
                                          testing::Values(44100.0, 48000.0, 96000.0),
                                          testing::Values(1, 512, 1000)),
                         [](const testing::TestParamInfo<MatchParams>& info)
                         {
                             // Gives names such as Defaults_44100_block1. The rate is cast to int
                             // because a decimal point is not allowed in a test name.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string((int)std::get<1>(info.param)) + "_block" +
                                    std::to_string(std::get<2>(info.param));
                         });
} // namespace
} // namespace kalto
