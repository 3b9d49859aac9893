#include "take/ConversionJob.h"

#include "take/PipelineHandOffs.h"

#include <tbb/parallel_pipeline.h>

#include <mutex>
#include <vector>

namespace kalto
{
ConversionJob::ConversionJob(const ConversionSettings& s) : settings(s) {}

ConversionJob::~ConversionJob() = default;

juce::Result ConversionJob::prepare(double sampleRate)
{
    chain.setSettings(settings.chainSettings());
    chain.prepare(sampleRate, settings.blockSize);
    auto made = outputConvention.prepare(settings.outputFormat, sampleRate, getChunkFrames(),
                                         settings.headRelatedFile, settings.binauralFilters);
    prepared = made.wasOk();
    return made;
}

float ConversionJob::getAppliedRotation() const
{
    return settings.chainSettings().rotationDegrees;
}

std::array<int, 4> ConversionJob::bFormatChannels() const
{
    return OutputFormats::chainAxes(settings.chainSettings().outputFormat);
}

int ConversionJob::getChunkFrames() const noexcept
{
    return settings.blockSize * juce::jmax(1, targetChunkFrames / settings.blockSize);
}

namespace
{
// The first failure of any stage ends the conversion: later stages skip what is still on its way.
// The pipeline's stages report to it from any thread; get() is read once they have all finished.
class Outcome
{
public:
    void fail(const juce::Result& failure)
    {
        std::lock_guard<std::mutex> held(lock);
        if (result.wasOk())
            result = failure;
        failed.store(true);
    }

    bool hasFailed() const noexcept { return failed.load(); }

    juce::Result get() const
    {
        std::lock_guard<std::mutex> held(lock);
        return result;
    }

private:
    mutable std::mutex lock;
    juce::Result result = juce::Result::ok();
    std::atomic<bool> failed{false};
};

struct Chunk
{
    juce::AudioBuffer<double> audio;
    juce::int64 position = 0;
    int frames = 0;
};
} // namespace

juce::Result ConversionJob::run(CapsuleSource& source, BFormatFileWriter& writer,
                                const std::atomic<bool>& cancel, const BlockListener& onBlock,
                                const ProgressListener& onProgress, const BFormatListener& onBFormat)
{
    jassert(prepared);

    const juce::int64 skip =
        settings.framesToSkip() + (settings.align ? outputConvention.getLatencyFrames() : 0);
    // The delayed path runs on past the input's end on silence, so its tail reaches the file.
    const juce::int64 streamFrames = source.getLengthInFrames() + skip;
    const int chunkFrames = getChunkFrames();
    const int blockSize = settings.blockSize;

    // Reading, the chain's two halves, measuring, converting to the output's convention and writing are six
    // stages that each take the chunks one at a time and in order, so the output is the same as one thread
    // doing them in turn. oneTBB's worker threads carry each chunk on through whichever stages are free, so
    // every core stays busy without the stages waking one another.
    std::vector<Chunk> chunks((size_t)chunksInFlight);
    for (auto& chunk : chunks)
        chunk.audio.setSize(4, chunkFrames);

    writer.reserve(streamFrames - skip);

    Outcome outcome;
    PipelineHandOffs handOffs; // for the thread sanitizer only
    const auto interrupted = juce::Result::fail("interrupted");

    // Runs one of the chain's halves over a chunk, a prepared block at a time, as a host would call it.
    const auto inBlocks = [blockSize](Chunk& chunk, auto&& processBlock)
    {
        for (int start = 0; start < chunk.frames; start += blockSize)
        {
            juce::AudioBuffer<double> block(chunk.audio.getArrayOfWritePointers(), 4, start,
                                            juce::jmin(blockSize, chunk.frames - start));
            processBlock(block);
        }
    };

    juce::int64 position = 0;
    size_t next = 0;
    const auto reading = [&](tbb::flow_control& control) -> Chunk*
    {
        PipelineHandOffs::enteringStage();
        PipelineHandOffs::StageCall call(handOffs, 0);
        if (position >= streamFrames || outcome.hasFailed())
        {
            control.stop();
            return nullptr;
        }
        if (cancel.load())
        {
            outcome.fail(interrupted);
            control.stop();
            return nullptr;
        }

        // Every stage keeps the order, so a chunk leaves before the one chunksInFlight later enters.
        auto& chunk = chunks[next];
        next = (next + 1) % chunks.size();
        call.passes(&chunk);
        chunk.position = position;
        chunk.frames = (int)juce::jmin<juce::int64>(chunkFrames, streamFrames - position);
        position += chunk.frames;
        if (auto read = source.readNext(chunk.audio, chunk.frames); read.failed())
            outcome.fail(read);
        return &chunk;
    };

    const auto firstHalf = [&](Chunk* chunk) -> Chunk*
    {
        PipelineHandOffs::enteringStage();
        PipelineHandOffs::StageCall call(handOffs, 1);
        call.passes(chunk);
        if (!outcome.hasFailed())
            inBlocks(*chunk, [this](auto& block) { chain.processFirstHalf(block); });
        return chunk;
    };

    const auto secondHalf = [&](Chunk* chunk) -> Chunk*
    {
        PipelineHandOffs::enteringStage();
        PipelineHandOffs::StageCall call(handOffs, 2);
        call.passes(chunk);
        if (!outcome.hasFailed())
            inBlocks(*chunk, [this](auto& block) { chain.processSecondHalf(block); });
        return chunk;
    };

    // The frames at the start of a chunk that alignment drops from the file.
    const auto droppedFrom = [skip](const Chunk& chunk)
    { return (int)juce::jlimit<juce::int64>(0, chunk.frames, skip - chunk.position); };

    // Its own stage, so the measurements cost the chain no time.
    const auto measuring = [&](Chunk* chunk) -> Chunk*
    {
        PipelineHandOffs::enteringStage();
        PipelineHandOffs::StageCall call(handOffs, 3);
        call.passes(chunk);
        if (const int dropped = droppedFrom(*chunk);
            !outcome.hasFailed() && onBFormat && chunk->frames > dropped)
            onBFormat(chunk->audio, dropped, chunk->frames - dropped);
        return chunk;
    };

    // A stage of its own too: a headphone render costs more than the chain's halves.
    const auto converting = [&](Chunk* chunk) -> Chunk*
    {
        PipelineHandOffs::enteringStage();
        PipelineHandOffs::StageCall call(handOffs, 4);
        call.passes(chunk);
        if (!outcome.hasFailed())
            outputConvention.process(chunk->audio, chunk->frames);
        return chunk;
    };

    const auto writing = [&](Chunk* chunk)
    {
        PipelineHandOffs::enteringStage();
        PipelineHandOffs::StageCall call(handOffs, 5);
        call.passes(chunk);
        if (outcome.hasFailed())
            return;
        if (cancel.load())
            return outcome.fail(interrupted);

        const int dropped = droppedFrom(*chunk);
        if (chunk->frames > dropped)
        {
            if (auto written = writer.write(chunk->audio, dropped, chunk->frames - dropped); written.failed())
                return outcome.fail(written);
            if (onBlock)
                onBlock(chunk->audio, dropped, chunk->frames - dropped);
        }
        if (onProgress)
            onProgress(writer.getFramesWritten());
    };

    constexpr auto inOrder = tbb::filter_mode::serial_in_order;
    const auto stages = tbb::make_filter<void, Chunk*>(inOrder, reading) &
                        tbb::make_filter<Chunk*, Chunk*>(inOrder, firstHalf) &
                        tbb::make_filter<Chunk*, Chunk*>(inOrder, secondHalf) &
                        tbb::make_filter<Chunk*, Chunk*>(inOrder, measuring) &
                        tbb::make_filter<Chunk*, Chunk*>(inOrder, converting) &
                        tbb::make_filter<Chunk*, void>(inOrder, writing);
    // make_filter copies each stage's lambda, whose captures a worker's first call of the stage reads:
    // the copies are made before the hand-off to the workers starts.
    handOffs.starting();
    tbb::parallel_pipeline((size_t)chunksInFlight, stages);
    handOffs.finished();
    return outcome.get();
}
} // namespace kalto
