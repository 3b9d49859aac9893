// Ctrl-C and SIGTERM end the converter within a second even when it is stuck in a call that never
// returns: a read of a hung file, or the opening of a pipe nobody writes to. It then exits 130 and
// leaves no temporary file.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "WavFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sys/stat.h>

namespace
{
enum class Stuck
{
    inRead, // a read of the input's audio never returns, with the temporary output open
    inOpen  // the input is a FIFO that no one ever writes to
};

struct StuckCase
{
    const char* name;
    Stuck where;
    int signal;
    int signalCount;
};

const StuckCase stuckCases[] = {
    {"ReadInterrupted", Stuck::inRead, SIGINT, 1},      {"ReadTerminated", Stuck::inRead, SIGTERM, 1},
    {"OpenInterrupted", Stuck::inOpen, SIGINT, 1},      {"OpenTerminated", Stuck::inOpen, SIGTERM, 1},
    {"ReadInterruptedTwice", Stuck::inRead, SIGINT, 2},
};

void PrintTo(const StuckCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConverterStuck : public testing::TestWithParam<StuckCase>
{
};

TEST_P(ConverterStuck, EndsWithin1SecondExits130AndLeavesNoTemporaryFile)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto input = folder.file("in.wav");
    ConverterRun::Options options;
    options.signal = c.signal;
    options.signalCount = c.signalCount;
    options.watchFolder = folder.get();
    options.timeoutSeconds = 30;
    // Long enough for the command to be stuck where it is meant to be when the signal comes.
    options.signalDelaySeconds = 0.3;
    if (c.where == Stuck::inRead)
    {
        WavFixture fixture;
        fixture.audio = TestAudio::noise(4, 48000, 48000.0, 16, 0.2, 3);
        fixture.write(input);
        options.signalWhenFileAppears = ".part";
        options.environment["LD_PRELOAD"] = KALTO_STALL_READS_LIBRARY;
        options.environment["KALTO_STALL_READS_AT"] = std::to_string(fixture.dataOffset() + 100);
        // The address sanitizer's runtime must otherwise be the first library loaded.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.environment["ASAN_OPTIONS"] =
            std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    }
    else
    {
        ASSERT_EQ(::mkfifo(input.getFullPathName().toRawUTF8(), 0600), 0);
        options.signalWhenFileAppears = "in.wav";
    }

    const auto run = ConverterRun::run(
        {input.getFullPathName().toStdString(), "-o", folder.file("out.wav").getFullPathName().toStdString()},
        options);

    ASSERT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.exitCode, 130) << run.err;
    // A second signal ends the run at once, well before the half second the first one allows.
    EXPECT_LT(run.secondsFromSignalToExit, c.signalCount > 1 ? 0.3 : 1.0);
    ASSERT_EQ(run.errorLines().size(), 1) << run.err;
    EXPECT_TRUE(run.errorLines()[0].contains("interrupted")) << run.err;
    EXPECT_EQ(folder.names(), juce::StringArray({"in.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, ConverterStuck, testing::ValuesIn(stuckCases),
                         [](const testing::TestParamInfo<StuckCase>& info)
                         { return std::string(info.param.name); });
} // namespace
