// The converter's whole per-take path driven in process, as the command runs it: a single take, a
// batch, and the failures that must leave nothing behind.

#include "cli/CommandLine.h"
#include "cli/ConverterCommand.h"
#include "convert/ConverterRun.h"
#include "convert/ScratchFolder.h"
#include "convert/TestAudio.h"
#include "convert/WavFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>

namespace kalto
{
namespace
{
std::string path(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

std::string readBack(std::FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        text.append(buffer, n);
    std::fclose(stream);
    return text;
}

// Runs the command line in this process, with its output caught; cancelled is Ctrl-C pressed before
// the conversion starts.
ConverterRun runInProcess(const std::vector<std::string>& arguments, bool cancelled = false)
{
    std::vector<const char*> argv{CommandLine::programName};
    for (const auto& a : arguments)
        argv.push_back(a.c_str());
    const auto line = CommandLine::parse((int)argv.size(), argv.data());

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const std::atomic<bool> cancel{cancelled};
    ConverterRun run;
    run.exitCode = ConverterCommand(out, err, cancel).run(line);
    run.out = readBack(out);
    run.err = readBack(err);
    return run;
}

// A recorder's take with bext, iXML and a silent capsule, so the metadata and the warnings take part.
void writeTake(const juce::File& file)
{
    WavFixture f;
    f.audio = TestAudio::noise(4, 3000, 48000.0, 24, 0.3, 7);
    std::fill(f.audio.channels[2].begin(), f.audio.channels[2].end(), 0.0);
    f.bits = 24;
    f.bext = WavFixture::bextPayload("SCENE=4 TAKE=2", "FieldRec 8", 48000ull * 3600 * 9);
    f.ixml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION>"
             "<SCENE>4</SCENE><TAKE>2</TAKE></BWFXML>";
    f.write(file);
}

// The summary line up to its timing, which differs from run to run.
std::string untimed(const std::string& summary)
{
    return summary.substr(0, summary.rfind(" in "));
}

TEST(ConverterCommand, ASingleTakeInProcessWritesAndPrintsWhatTheBinaryDoes)
{
    ScratchFolder folder;
    const auto input = folder.file("take.wav");
    writeTake(input);
    const std::vector<std::string> settings{"--format", "fuma", "--rotation", "30",
                                            "--pitch",  "5",    path(input)};

    auto inProcess = settings, binary = settings;
    inProcess.insert(inProcess.end(), {"-o", path(folder.file("in-process.wav"))});
    binary.insert(binary.end(), {"-o", path(folder.file("binary.wav"))});
    const auto ours = runInProcess(inProcess);
    const auto theirs = ConverterRun::run(binary);

    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    ASSERT_EQ(theirs.exitCode, 0) << theirs.err;
    juce::MemoryBlock a, b;
    ASSERT_TRUE(folder.file("in-process.wav").loadFileAsData(a));
    ASSERT_TRUE(folder.file("binary.wav").loadFileAsData(b));
    EXPECT_GT(a.getSize(), 3000u * 4 * 3);
    EXPECT_TRUE(a == b) << "the in-process output differs from the binary's";

    // The same lines, the output's name aside: the summary on stdout and the silent capsule's warning.
    juce::String oursOut(ours.out), theirsOut(theirs.out);
    EXPECT_EQ(untimed(oursOut.replace("in-process.wav", "binary.wav").toStdString()), untimed(theirs.out));
    EXPECT_TRUE(oursOut.startsWith("kalto-convert: wrote ")) << ours.out;
    EXPECT_EQ(ours.err, theirs.err);
    EXPECT_NE(ours.err.find("kalto-convert: warning: capsule 3"), std::string::npos) << ours.err;
}

TEST(ConverterCommand, ABatchGoesOnPastABrokenTakeAndReportsIt)
{
    ScratchFolder folder;
    const auto out = folder.file("out");
    // Two jobs, so that the thread sanitizer's run sees takes converted side by side in one process.
    std::vector<std::string> arguments{
        "--batch", "--jobs", "2", "-o", path(out), "--report", path(folder.file("run.json"))};
    for (const char* name : {"A.WAV", "B.WAV", "C.WAV"})
    {
        const auto take = folder.file(name);
        if (name[0] == 'B')
            take.replaceWithText("not audio at all");
        else
            TestAudio::noise(4, 1200, 48000.0, 16, 0.1, (juce::uint32)name[0]).write(take, 16);
        arguments.push_back(path(take));
    }

    const auto run = runInProcess(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(out.getChildFile("A.wav").existsAsFile());
    EXPECT_FALSE(out.getChildFile("B.wav").exists());
    EXPECT_EQ(TestAudio::read(out.getChildFile("C.wav")).frames(), 1200);
    EXPECT_EQ(out.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 2);

    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 3) << run.err;
    EXPECT_TRUE(lines[1].startsWith("kalto-convert: [2/3] B.WAV: failed: ")) << lines[1];
    EXPECT_TRUE(lines[2].startsWith("kalto-convert: [3/3] C.WAV: converted to ")) << lines[2];
    EXPECT_NE(run.out.find("3 takes: 2 converted, 0 skipped, 1 failed"), std::string::npos) << run.out;

    const auto report = nlohmann::json::parse(folder.file("run.json").loadFileAsString().toStdString());
    ASSERT_EQ(report["takes"].size(), 3u);
    EXPECT_EQ(report["takes"][1]["result"], "failed");
    EXPECT_EQ(report["takes"][2]["frames"], 1200);
}

// Each failure: its exit status, its one error line, and no file left behind, hidden ones included.
// An output that was there before is still there, unchanged.
TEST(ConverterCommand, AFailedOrInterruptedTakeLeavesNoFile)
{
    struct Case
    {
        const char* name;
        std::vector<std::string>
            arguments; // {in}, {out}, {folder} stand for the take, its output, an output folder
        bool cancelled;
        bool outputExists;
        int exitCode;
        const char* error;
    };
    const Case cases[] = {
        {"interrupted",
         {"{in}", "-o", "{out}"},
         true,
         false,
         130,
         "kalto-convert: interrupted; no output written"},
        {"interrupted, replacing", {"{in}", "-o", "{out}", "--force"}, true, true, 130, "interrupted"},
        {"interrupted batch",
         {"--batch", "{in}", "-o", "{folder}"},
         true,
         false,
         130,
         "kalto-convert: [1/1] take.wav: interrupted, no output written"},
        {"existing output", {"{in}", "-o", "{out}"}, false, true, 1, "exists"},
        {"no such input", {"{in}-missing.wav", "-o", "{out}"}, false, false, 1, "kalto-convert: "},
        {"format the container cannot hold",
         {"{in}", "-o", "{out}.flac", "--sample-format", "float32"},
         false,
         false,
         1,
         "kalto-convert: "},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const auto input = folder.file("take.wav");
        TestAudio::noise(4, 2000, 48000.0, 16, 0.1, 3).write(input, 16);
        const auto output = folder.file("out.wav");
        if (c.outputExists)
            output.replaceWithText("converted yesterday");
        const auto before = folder.names();

        std::vector<std::string> arguments;
        for (auto a : c.arguments)
        {
            juce::String s(a);
            s = s.replace("{in}", path(input)).replace("{out}", path(output));
            s = s.replace("{folder}", path(folder.file("batch")));
            arguments.push_back(s.toStdString());
        }
        const auto run = runInProcess(arguments, c.cancelled);

        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.errorLines().size(), 1) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        auto after = folder.names();
        after.removeString("batch");
        EXPECT_EQ(after, before);
        EXPECT_EQ(folder.file("batch").findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(),
                  0);
        if (c.outputExists)
        {
            EXPECT_EQ(output.loadFileAsString(), "converted yesterday");
        }
    }
}
} // namespace
} // namespace kalto
