// FuMa .amb files: WAVE_FORMAT_EXTENSIBLE with the ambisonic B-format sub-format and no speaker
// positions, exactly as the peer tool writes its format chunk, readable by other tools.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"
#include "io/WavFileReader.h"
#include "WavFixture.h"

#include <gtest/gtest.h>

namespace kalto
{
namespace
{
std::string path(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Returns stdout and stderr together. If the tool cannot be started, the result is empty and
// `exitCode` is left as it was, so callers set it to a failing value first.
juce::String runTool(const juce::StringArray& command, int* exitCode = nullptr)
{
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    // Output is drained before the wait, because a child that fills its pipe would block and never
    // finish.
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    if (exitCode != nullptr)
        *exitCode = (int)process.getExitCode();
    return out;
}

// The framework's reader takes no float .amb, so ours reads them back here; sox and ffprobe check
// the files independently.
std::vector<std::vector<double>> readAmb(const juce::File& file)
{
    // Every failure gives an empty result and drops the error text, so callers must check the
    // channel count before indexing.
    juce::String error;
    auto reader = WavFileReader::open(file, error);
    if (reader == nullptr)
        return {};
    std::vector<std::vector<double>> channels((size_t)reader->getNumChannels(),
                                              std::vector<double>((size_t)reader->getLengthInFrames()));
    // The pointers refer into `channels`, which is already at its full size; resizing it after
    // this point would leave them dangling.
    std::vector<double*> pointers;
    for (auto& c : channels)
        pointers.push_back(c.data());
    if (reader->read(pointers.data(), 0, (int)reader->getLengthInFrames()).failed())
        return {};
    return channels;
}

// Group size 0 puts no spaces between the bytes, which is the form the expected strings are
// written in.
juce::String hex(const std::string& bytes)
{
    return juce::String::toHexString(bytes.data(), (int)bytes.size(), 0);
}

// One sample format to write, with the peer's switch for the same format.
struct AmbCase
{
    const char* sampleFormat;
    const char* peerOption;
    // The peer's 'fmt ' chunk for 4 channels at 48 kHz: extensible, 22 extra bytes, all bits valid,
    // channel mask 0, sub-format 0000000n-0721-11D3-8644-C8C1CA000000.
    const char* expectedFormatChunk;
};

const AmbCase ambCases[] = {
    {"int16", "--16bit", "feff040080bb000000dc0500080010001600100000000000010000002107d3118644c8c1ca000000"},
    {"int24", "--24bit", "feff040080bb000000ca08000c0018001600180000000000010000002107d3118644c8c1ca000000"},
    {"float32", "--float",
     "feff040080bb000000b80b00100020001600200000000000030000002107d3118644c8c1ca000000"},
};

// The fixed strings keep the format chunk checked on machines without the peer. Where the peer,
// sox or ffprobe is installed, each adds its own check; a missing tool is passed over without
// failing the test.
TEST(ConverterAmb, FormatChunkMatchesThePeerAndOtherToolsReadTheFile)
{
    ScratchFolder folder;
    TestAudio::noise(4, 4800, 48000.0, 24, 0.2, 5).write(folder.file("in.wav"), 24);

    const bool havePeer = juce::File("/usr/bin/tetrafile").existsAsFile();
    // The data contains zero bytes, so its length of 24 is passed explicitly; taken as a C string
    // it would end at the first byte.
    if (havePeer)
        // The peer's calibration: a plain matrix, enough for it to write a file.
        folder.file("matrix.tetra").replaceWithData("\0\0\0\x14/tetraproc\0\0,i\0\0\0\0\0\x03", 24);

    for (const auto& c : ambCases)
    {
        SCOPED_TRACE(c.sampleFormat);
        const auto out = folder.file(juce::String("out-") + c.sampleFormat + ".amb");
        // No --format is given, so this also relies on .amb choosing its own convention.
        const auto run = ConverterRun::run(
            {path(folder.file("in.wav")), "-o", path(out), "--sample-format", c.sampleFormat});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto formatChunk = WavFixture::findChunk(out, "fmt ");
        ASSERT_TRUE(formatChunk.has_value());
        EXPECT_EQ(hex(*formatChunk), c.expectedFormatChunk);

        if (havePeer)
        {
            const auto peerOut = folder.file(juce::String("peer-") + c.sampleFormat + ".amb");
            // Starts as a failure, so a tool that cannot be launched trips the assertion below
            // instead of passing as 0.
            int exitCode = -1;
            const auto said = runTool({"/usr/bin/tetrafile", "--amb", c.peerOption,
                                       folder.file("matrix.tetra").getFullPathName(),
                                       folder.file("in.wav").getFullPathName(), peerOut.getFullPathName()},
                                      &exitCode);
            ASSERT_EQ(exitCode, 0) << said;
            // Compared with the peer's real output as well as the table, which shows up a table
            // entry that no longer matches the installed peer.
            const auto peerChunk = WavFixture::findChunk(peerOut, "fmt ");
            ASSERT_TRUE(peerChunk.has_value());
            EXPECT_EQ(hex(*formatChunk), hex(*peerChunk));
        }

        // The input had 4 channels of 4800 frames, and the same shape must come back. The size is
        // asserted because indexing an empty result would be out of bounds.
        const auto readBack = readAmb(out);
        ASSERT_EQ(readBack.size(), 4u);
        EXPECT_EQ(readBack[0].size(), 4800u);

        if (juce::File("/usr/bin/sox").existsAsFile())
        {
            int exitCode = -1;
            // With these options sox prints just the channel count, followed by a line break,
            // hence the search rather than an exact comparison.
            const auto channels = runTool({"/usr/bin/sox", "--i", "-c", out.getFullPathName()}, &exitCode);
            EXPECT_EQ(exitCode, 0);
            EXPECT_TRUE(channels.contains("4")) << channels;
        }
        if (juce::File("/usr/bin/ffprobe").existsAsFile())
        {
            const auto probe = juce::JSON::parse(runTool(
                {"/usr/bin/ffprobe", "-v", "error", "-show_streams", "-of", "json", out.getFullPathName()}));
            EXPECT_EQ((int)probe["streams"][0]["channels"], 4);
            // For PCM audio one tick of the stream's time base is one sample, so the duration
            // equals the 4800 frames written.
            EXPECT_EQ((juce::int64)probe["streams"][0]["duration_ts"], 4800);
        }
    }
}

// .amb holds FuMa only: it is the default there, and ambiX is refused before anything is written.
TEST(ConverterAmb, IsFumaAndRefusesAnotherConvention)
{
    ScratchFolder folder;
    TestAudio::noise(4, 480, 48000.0, 16, 0.2, 5).write(folder.file("in.wav"), 16);

    const auto refused = ConverterRun::run(
        {path(folder.file("in.wav")), "-o", path(folder.file("out.amb")), "--format", "ambix"});
    EXPECT_EQ(refused.exitCode, 2);
    ASSERT_EQ(refused.errorLines().size(), 1) << refused.err;
    EXPECT_TRUE(refused.errorLines()[0].contains(".amb")) << refused.err;
    EXPECT_FALSE(folder.file("out.amb").exists());

    // The same input goes once to .amb without a --format and once to .wav with FuMa named. Both
    // are float32, so the samples can be compared exactly, with no rounding tolerance.
    ASSERT_EQ(ConverterRun::run({path(folder.file("in.wav")), "-o", path(folder.file("default.amb")),
                                 "--sample-format", "float32"})
                  .exitCode,
              0);
    ASSERT_EQ(ConverterRun::run({path(folder.file("in.wav")), "-o", path(folder.file("fuma.wav")), "--format",
                                 "fuma", "--sample-format", "float32"})
                  .exitCode,
              0);
    // Any other default convention would change channel order or gain and break the equality. A
    // failed readAmb gives no channels, which cannot match a four-channel file.
    EXPECT_EQ(readAmb(folder.file("default.amb")), TestAudio::read(folder.file("fuma.wav")).channels);
}
} // namespace
} // namespace kalto
