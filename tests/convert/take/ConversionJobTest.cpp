// The conversion's reading, processing and writing stages end together: on the first failure of
// any stage, on a cancel request, and at the end of the input, with every frame written in order.

#include "take/ConversionJob.h"
#include "convert/ScratchFolder.h"

#include <gtest/gtest.h>

namespace kalto
{
namespace
{
// Silence that fails, or asks for a cancel, when a given chunk is read.
class ScriptedSource : public CapsuleSource
{
public:
    ScriptedSource(juce::int64 frames, int failingChunk, std::atomic<bool>* cancelAtChunk = nullptr)
        : frames(frames), failingChunk(failingChunk), cancelAtChunk(cancelAtChunk)
    {
    }

    double getSampleRate() const override { return 48000.0; }
    juce::int64 getLengthInFrames() const override { return frames; }
    juce::Result readNext(juce::AudioBuffer<double>& dest, int numFrames) override
    {
        const int chunk = chunksRead++;
        if (chunk == failingChunk)
            return juce::Result::fail("the recorder's card went away");
        if (cancelAtChunk != nullptr && chunk == 2)
            cancelAtChunk->store(true);
        for (int ch = 0; ch < 4; ++ch)
            juce::FloatVectorOperations::fill(dest.getWritePointer(ch), 0.0, numFrames);
        return juce::Result::ok();
    }

    int chunksRead = 0;

private:
    juce::int64 frames;
    int failingChunk;
    std::atomic<bool>* cancelAtChunk;
};

struct JobCase
{
    const char* name;
    int failingChunk;
    bool cancel;
    const char* expectedError;
};

class ConversionJobEnding : public testing::TestWithParam<JobCase>
{
};

TEST_P(ConversionJobEnding, AllStagesStopAndTheFirstReasonIsReported)
{
    const auto& c = GetParam();
    ConversionSettings settings;
    ConversionJob job(settings);
    job.prepare(48000.0);

    const int chunkFrames = job.getChunkFrames();
    const juce::int64 frames = (juce::int64)chunkFrames * 12 + 5;
    std::atomic<bool> cancel{false};
    ScriptedSource source(frames, c.failingChunk, c.cancel ? &cancel : nullptr);

    ScratchFolder folder;
    BFormatFileWriter writer;
    ASSERT_TRUE(
        writer.open(folder.file("out.wav"), 48000.0, ConversionSettings::SampleFormat::int16).wasOk());

    juce::int64 expectedStart = 0;
    bool inOrder = true;
    const auto result = job.run(source, writer, cancel,
                                [&](const juce::AudioBuffer<double>&, int, int n)
                                {
                                    // Each block's frames follow the previous ones'.
                                    inOrder = inOrder && writer.getFramesWritten() == expectedStart + n;
                                    expectedStart += n;
                                });

    EXPECT_TRUE(inOrder);
    if (c.expectedError == nullptr)
    {
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(writer.getFramesWritten(), frames);
        EXPECT_TRUE(writer.commit(false).wasOk());
    }
    else
    {
        EXPECT_EQ(result.getErrorMessage(), c.expectedError);
        // Reading stopped within the chunks in flight of where the run ended.
        EXPECT_LE(source.chunksRead, 3 + ConversionJob::chunksInFlight);
        EXPECT_LT(writer.getFramesWritten(), frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionJobEnding,
                         testing::Values(JobCase{"Completes", -1, false, nullptr},
                                         JobCase{"FirstReadFails", 0, false, "the recorder's card went away"},
                                         JobCase{"ReadFailsMidway", 2, false,
                                                 "the recorder's card went away"},
                                         JobCase{"CancelledMidway", -1, true, "interrupted"}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace kalto
