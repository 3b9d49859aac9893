// Converting a card's worth of takes in one run: --batch.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{
std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Follows one failing take among five through everything the run reports: exit code, output
// folder, stderr lines, printed table and JSON report.
TEST(ConverterBatch, ABrokenTakeFailsAloneAndTheRunExitsOne)
{
    ScratchFolder folder;
    std::vector<std::string> arguments{"--batch",
                                       "--type",
                                       "flac",
                                       "-o",
                                       pathOf(folder.file("out")),
                                       "--report",
                                       pathOf(folder.file("report.json"))};
    // Every good take has its own length, 1000 frames times its number, so an output mixed up with
    // another take's would show in the frame count.
    for (int i = 1; i <= 5; ++i)
    {
        const auto take = folder.file("TAKE" + juce::String(i) + ".WAV");
        // Has a proper .WAV name but holds text, so it can be rejected only once its content is
        // looked at.
        if (i == 3)
            take.replaceWithText("a cut-off copy, not audio");
        else
            TestAudio::noise(4, 1000 * i, 48000.0, 16, 0.1, (juce::uint32)i).write(take, 16);
        arguments.push_back(pathOf(take));
    }

    const auto run = ConverterRun::run(arguments);
    EXPECT_EQ(run.exitCode, 1);
    // Four files for five takes: the failed one must not leave even a partial output.
    EXPECT_EQ(folder.file("out").findChildFiles(juce::File::findFiles, false).size(), 4);
    for (int i : {1, 2, 4, 5})
    {
        const auto written = TestAudio::read(folder.file("out/TAKE" + juce::String(i) + ".flac"));
        EXPECT_EQ(written.channels.size(), 4u) << i;
        EXPECT_EQ(written.frames(), 1000 * i) << i;
    }

    // One line per take in argument order, so take n is at index n - 1.
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 5) << run.err;
    EXPECT_TRUE(lines[0].startsWith("kalto-convert: [1/5] TAKE1.WAV: converted to ")) << lines[0];
    EXPECT_TRUE(lines[2].startsWith("kalto-convert: [3/5] TAKE3.WAV: failed: ")) << lines[2];
    EXPECT_TRUE(lines[2].contains("not a WAV, AIFF or FLAC")) << lines[2];

    // The column headings are at index 1 and the takes follow, which puts take n at index n + 1:
    // TAKE3 at 4 and TAKE4 at 5.
    juce::StringArray table;
    table.addLines(juce::String(run.out));
    EXPECT_TRUE(table.contains("5 takes: 4 converted, 0 skipped, 1 failed")) << run.out;
    EXPECT_TRUE(table[1].startsWith("take ") && table[1].contains("duration") &&
                table[1].contains("warnings"))
        << run.out;
    EXPECT_TRUE(table[4].startsWith("TAKE3.WAV ") && table[4].contains("failed")) << run.out;
    // TAKE4 has 4000 frames at 48000 Hz, which is 0.0833 s and prints as 0:00.083.
    EXPECT_TRUE(table[5].startsWith("TAKE4.WAV ") && table[5].contains("0:00.083") &&
                table[5].contains("converted"))
        << run.out;

    const auto report = nlohmann::json::parse(folder.file("report.json").loadFileAsString().toStdString());
    EXPECT_EQ(report["mode"], "batch");
    EXPECT_EQ(report["summary"]["converted"], 4);
    EXPECT_EQ(report["summary"]["failed"], 1);
    // The failed take keeps its entry, so positions still follow the arguments: index 2 is TAKE3
    // and index 3 is TAKE4 with its 4000 frames.
    ASSERT_EQ(report["takes"].size(), 5u);
    EXPECT_EQ(report["takes"][2]["result"], "failed");
    EXPECT_EQ(report["takes"][3]["frames"], 4000);
    EXPECT_EQ(report["takes"][3]["capsules"].size(), 4u);
}

TEST(ConverterBatch, ExistingOutputsAreSkippedUnlessForced)
{
    ScratchFolder folder;
    const auto out = folder.file("out");
    out.createDirectory();
    // Plain text stands where the output for a.wav would go, so any write to it is easy to tell
    // from a skip.
    out.getChildFile("a.wav").replaceWithText("converted yesterday");
    std::vector<std::string> arguments{"--batch", "-o", pathOf(out)};
    // With no --type given, b.aiff is expected as b.wav, so the output's extension does not simply
    // follow the input's.
    for (const char* name : {"a.wav", "b.aiff"})
    {
        TestAudio::noise(4, 480, 48000.0, 24, 0.1, 3).write(folder.file(name), 24);
        arguments.push_back(pathOf(folder.file(name)));
    }

    const auto kept = ConverterRun::run(arguments);
    // A skipped take does not count as a failure, so the run still exits 0.
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(out.getChildFile("a.wav").loadFileAsString(), "converted yesterday");
    EXPECT_EQ(TestAudio::read(out.getChildFile("b.wav")).frames(), 480);
    EXPECT_TRUE(kept.errorLines()[0].startsWith("kalto-convert: [1/2] a.wav: skipped: ")) << kept.err;
    EXPECT_NE(kept.out.find("2 takes: 1 converted, 1 skipped, 0 failed"), std::string::npos) << kept.out;

    // Only this option is added to the same command line, so the replaced a.wav below is due to it
    // alone.
    arguments.push_back("--force");
    const auto forced = ConverterRun::run(arguments);
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(TestAudio::read(out.getChildFile("a.wav")).frames(), 480);
    EXPECT_NE(forced.out.find("2 takes: 2 converted, 0 skipped, 0 failed"), std::string::npos) << forced.out;
}

TEST(ConverterBatch, ATakeThatWouldOverwriteAnEarlierOutputOrItselfFails)
{
    ScratchFolder folder;
    // The first two takes share a file name and so both map to out/TAKE1.wav. The third already
    // lies in the output folder, where its output path is its own path.
    const auto first = folder.file("card1/TAKE1.WAV"), second = folder.file("card2/TAKE1.WAV"),
               inOutput = folder.file("out/take2.wav");
    for (const auto& take : {first, second, inOutput})
    {
        take.getParentDirectory().createDirectory();
        TestAudio::noise(4, 480, 48000.0, 16, 0.1, 4).write(take, 16);
    }
    juce::MemoryBlock before, after;
    inOutput.loadFileAsData(before);

    // --force is given on purpose: it allows replacing older files, but neither an output of this
    // same run nor a take's own source.
    const auto run = ConverterRun::run({"--batch", "--force", "-o", pathOf(folder.file("out")), pathOf(first),
                                        pathOf(second), pathOf(inOutput)});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorLines().size(), 3) << run.err;
    EXPECT_TRUE(run.errorLines()[1].contains("also the output of TAKE1.WAV")) << run.err;
    EXPECT_TRUE(run.errorLines()[2].contains("take2.wav: failed: its output would replace it")) << run.err;
    EXPECT_EQ(TestAudio::read(folder.file("out/TAKE1.wav")).frames(), 480);
    inOutput.loadFileAsData(after);
    // Compares every byte, since a rewritten take could keep its name and length and still have
    // lost the original recording.
    EXPECT_EQ(after, before);
}

// One job stops at the interrupted take; with several, the takes in flight are interrupted as well
// and those finished stay. Either way no temporary file is left.
TEST(ConverterBatch, CtrlCStopsTheBatchKeepingTheTakesAlreadyConverted)
{
    for (const char* jobs : {"1", "3"})
    {
        ScratchFolder folder;
        const auto out = folder.file("out");
        // One frame per block makes the long takes, 960,000 frames each, slow enough for the
        // signal to arrive while they are being converted.
        std::vector<std::string> arguments{"--batch", "--jobs", jobs, "-o", pathOf(out), "--block-size", "1"};
        // The order matters: with one job a.wav is finished before long.wav begins. With three
        // jobs the first three takes can run side by side, so two long ones are in flight at once.
        for (const auto& [name, frames] :
             {std::pair{"a.wav", 480}, {"long.wav", 48000 * 20}, {"long2.wav", 48000 * 20}, {"c.wav", 480}})
        {
            TestAudio::noise(4, frames, 48000.0, 16, 0.2, 5).write(folder.file(name), 16);
            arguments.push_back(pathOf(folder.file(name)));
        }

        ConverterRun::Options options;
        options.signal = SIGINT;
        options.watchFolder = out;
        // The outer dots keep this from matching the finished long.wav or anything of long2.wav,
        // so the signal is tied to the temporary file of a conversion under way.
        options.signalWhenFileAppears = ".long.wav.";
        const auto run = ConverterRun::run(arguments, options);

        // The usual shell code for ending on Ctrl-C: 128 plus SIGINT's number, 2.
        EXPECT_EQ(run.exitCode, 130);
        // Only a minimum, because how many takes get reported depends on how far the others were
        // when the signal came.
        ASSERT_GE(run.errorLines().size(), 2) << run.err;
        EXPECT_TRUE(run.errorLines()[1].startsWith("kalto-convert: [2/4] long.wav: interrupted")) << run.err;
        EXPECT_FALSE(out.getChildFile("long.wav").existsAsFile());
        // One job stops at long.wav; side by side, a.wav and c.wav may or may not end before Ctrl-C.
        // Nothing else may be there.
        EXPECT_TRUE(juce::String(jobs) != "1" || out.getChildFile("a.wav").existsAsFile());
        // The pattern also matches names that begin with a dot, so a leftover temporary file would
        // be listed and fail here.
        for (const auto& f : out.findChildFiles(juce::File::findFiles, false, "*"))
            EXPECT_TRUE(f.getFileName() == "a.wav" ||
                        (juce::String(jobs) == "3" && f.getFileName() == "c.wav"))
                << jobs << ": " << f.getFileName() << " left behind";
    }
}
} // namespace
