// The output appears only complete and only where allowed; inputs are never touched.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

namespace
{
// Returns the whole file, not a digest, so comparing two results shows any changed byte, in the
// header as well as in the samples.
juce::MemoryBlock contents(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

TEST(ConverterOutputSafety, ExistingOutputIsKeptWithoutForceAndReplacedWithIt)
{
    ScratchFolder folder;
    const auto input = folder.file("in.wav");
    const auto output = folder.file("out.wav");
    TestAudio::noise(4, 4800, 48000.0, 24, 0.2, 9).write(input, 24);
    // The old output is plain text, so the replaced file can only be read back as four channels if
    // the forced run really wrote it.
    output.replaceWithText("an earlier take");
    const auto inputHash = contents(input);
    const auto outputHash = contents(output);
    const std::vector<std::string> arguments{input.getFullPathName().toStdString(), "-o",
                                             output.getFullPathName().toStdString(), "--quiet"};

    auto refused = ConverterRun::run(arguments);
    EXPECT_EQ(refused.exitCode, 1);
    // The error has to come through despite --quiet. The count is asserted, not just expected,
    // because the next line indexes the first entry.
    ASSERT_EQ(refused.errorLines().size(), 1);
    EXPECT_TRUE(refused.errorLines()[0].contains("--force"));
    EXPECT_EQ(contents(output), outputHash);

    auto forcedArguments = arguments;
    forcedArguments.push_back("--force");
    auto replaced = ConverterRun::run(forcedArguments);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    const auto written = TestAudio::read(output);
    EXPECT_EQ(written.channels.size(), 4u);
    EXPECT_EQ(written.frames(), 4800);

    EXPECT_EQ(contents(input), inputHash);
    EXPECT_EQ(folder.names(), juce::StringArray({"in.wav", "out.wav"}));
}

class ConverterInterrupted : public testing::TestWithParam<int>
{
};

TEST_P(ConverterInterrupted, RemovesItsTemporaryFileAndExits130)
{
    ScratchFolder folder;
    const auto input = folder.file("long.wav");
    TestAudio::noise(4, 48000 * 20, 48000.0, 16, 0.2, 4).write(input, 16);
    const auto inputHash = contents(input);

    // The signal waits for a file with ".part" in its name, so it arrives when there is a
    // temporary file to remove. Sent earlier, it could end the run before that and the clean-up
    // would go untested.
    ConverterRun::Options options;
    options.signal = GetParam();
    options.watchFolder = folder.get();
    options.signalWhenFileAppears = ".part";
    // Single-sample blocks keep the conversion busy long enough to be interrupted mid-way.
    const auto run =
        ConverterRun::run({input.getFullPathName().toStdString(), "-o",
                           folder.file("out.wav").getFullPathName().toStdString(), "--block-size", "1"},
                          options);

    // ConverterRun::run() reports 128 plus the signal number for a process killed by a signal, so
    // an unhandled SIGTERM would show as 143. An unhandled SIGINT would also give 130, which is
    // why the message and the folder listing are checked too.
    EXPECT_EQ(run.exitCode, 130);
    ASSERT_EQ(run.errorLines().size(), 1) << run.err;
    EXPECT_TRUE(run.errorLines()[0].contains("interrupted"));
    // Only the input may be left: neither the temporary file nor a partial out.wav.
    EXPECT_EQ(folder.names(), juce::StringArray({"long.wav"}));
    EXPECT_EQ(contents(input), inputHash);
}

INSTANTIATE_TEST_SUITE_P(Signals, ConverterInterrupted, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info)
                         { return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM"); });
} // namespace
