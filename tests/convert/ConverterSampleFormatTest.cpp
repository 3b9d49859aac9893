// The output keeps the input's resolution unless told otherwise, within what the container holds.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One row of the table: the input to make, the output to ask for and the format it must come back
// in.
struct FormatCase
{
    const char* name;
    // A single entry takes the one-file path in the test; any other list is indexed from 0 to 3,
    // so it needs four entries.
    std::vector<int> inputBits; // one entry: a 4-channel file; four: mono files
    const char* outputName;
    // With nullptr the option is left off the command line, so the row tests the default.
    const char* requested; // --sample-format, or nullptr
    int expectedBits;
    bool expectedFloat;
};

// Rows without a request pin the default: depths 16, 16, 24, 16 give 24, and float input gives
// 24-bit integers in FLAC and AIFF. RequestedInt16 spells both the extension and the format in
// capitals, so it also checks that case is ignored.
const FormatCase formatCases[] = {
    {"Int16StaysInt16", {16}, "out.wav", nullptr, 16, false},
    {"Int24StaysInt24", {24}, "out.wav", nullptr, 24, false},
    {"FloatStaysFloat", {32}, "out.wav", nullptr, 32, true},
    {"FinestOfFourMonoFiles", {16, 16, 24, 16}, "out.wav", nullptr, 24, false},
    {"FloatIntoFlacBecomesInt24", {32}, "out.flac", nullptr, 24, false},
    {"FloatIntoAiffBecomesInt24", {32}, "out.aiff", nullptr, 24, false},
    {"RequestedInt16", {24}, "out.WAV", "INT16", 16, false},
    {"RequestedFloat", {16}, "out.wav", "float32", 32, true},
    {"RequestedInt16IntoFlac", {32}, "out.flac", "int16", 16, false},
};

// googletest finds this through the argument's namespace, so it must stay beside FormatCase;
// without it a failure would print the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConverterSampleFormat : public testing::TestWithParam<FormatCase>
{
};

// Converts the same input twice, once to float32 and once as the row asks, then compares the two
// outputs sample by sample.
TEST_P(ConverterSampleFormat, WritesTheExpectedFormatWithinHalfAStep)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    std::vector<std::string> arguments;
    TestAudio input;
    if (c.inputBits.size() == 1)
    {
        input = TestAudio::noise(4, 2400, 48000.0, c.inputBits[0], 0.2, 2);
        input.write(folder.file("in.wav"), c.inputBits[0]);
        arguments.push_back(folder.file("in.wav").getFullPathName().toStdString());
    }
    else
    {
        for (int ch = 0; ch < 4; ++ch)
        {
            const auto mono =
                TestAudio::noise(1, 2400, 48000.0, c.inputBits[(size_t)ch], 0.2, (juce::uint32)ch);
            mono.write(folder.file("in" + juce::String(ch) + ".wav"), c.inputBits[(size_t)ch]);
            arguments.push_back(
                folder.file("in" + juce::String(ch) + ".wav").getFullPathName().toStdString());
        }
    }

    // The same conversion in float32 is the reference for the rounding.
    const auto reference = folder.file("reference.wav");
    // Copied while the list holds only the inputs, so both runs read the same files in the same
    // order.
    auto referenceArguments = arguments;
    referenceArguments.insert(referenceArguments.end(), {"-o", reference.getFullPathName().toStdString(),
                                                         "--sample-format", "float32", "--quiet"});
    ASSERT_EQ(ConverterRun::run(referenceArguments).exitCode, 0);

    arguments.insert(arguments.end(),
                     {"-o", folder.file(c.outputName).getFullPathName().toStdString(), "--quiet"});
    if (c.requested != nullptr)
        arguments.insert(arguments.end(), {"--sample-format", c.requested});
    const auto run = ConverterRun::run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto written = TestAudio::read(folder.file(c.outputName));
    const auto expected = TestAudio::read(reference);
    EXPECT_EQ(written.bits, c.expectedBits);
    EXPECT_EQ(written.isFloat, c.expectedFloat);
    // This has to stop the test on a mismatch: the loop below indexes both outputs by the frame
    // count of one.
    ASSERT_EQ(written.frames(), expected.frames());
    // Samples span -1 to 1, so a step at N bits is 2^(1-N) and half of it 2^-N: 1/65536 for 16
    // bits. Float output gets no tolerance and must equal the reference exactly.
    const double halfStep = c.expectedFloat ? 0.0 : std::ldexp(1.0, -c.expectedBits);
    for (size_t ch = 0; ch < 4; ++ch)
        for (size_t i = 0; i < (size_t)written.frames(); ++i)
            ASSERT_LE(std::abs(written.channels[ch][i] - expected.channels[ch][i]), halfStep)
                << "channel " << ch << " frame " << i;
}

// googletest accepts only letters, digits and underscores in these names, and each must be unique,
// which binds the name field of every row.
INSTANTIATE_TEST_SUITE_P(Cases, ConverterSampleFormat, testing::ValuesIn(formatCases),
                         [](const testing::TestParamInfo<FormatCase>& info)
                         { return std::string(info.param.name); });
} // namespace

namespace
{
// All three containers hold 24-bit samples without loss, so the outputs are compared for exact
// equality.
TEST(ConverterInputContainers, WavAiffAndFlacInputsGiveTheSameOutput)
{
    ScratchFolder folder;
    const auto input = TestAudio::noise(4, 3000, 44100.0, 24, 0.3, 8);
    std::vector<TestAudio> outputs;
    for (const char* name : {"in.wav", "in.aiff", "in.flac"})
    {
        input.write(folder.file(name), 24);
        const auto output = folder.file(juce::String(name) + "-out.wav");
        const auto run = ConverterRun::run({folder.file(name).getFullPathName().toStdString(), "-o",
                                            output.getFullPathName().toStdString(), "--sample-format",
                                            "float32", "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
        outputs.push_back(TestAudio::read(output));
    }
    // Checked first because empty outputs would also compare equal.
    ASSERT_EQ(outputs[0].frames(), 3000);
    EXPECT_EQ(outputs[1].channels, outputs[0].channels);
    EXPECT_EQ(outputs[2].channels, outputs[0].channels);
}
} // namespace
