/*
 * Runs a conversion as a three-stage pipeline over a fixed set of reusable chunks. A reading
 * thread fills chunks, the thread that called run() processes them, and a writing thread stores
 * them and returns them for refilling. Only chunk indices travel through the queues, so whichever
 * stage holds an index has that buffer to itself. prepare() must come before run(), which returns
 * once both threads have ended.
 */
#include "ConversionJob.h"

#include "ChunkQueue.h"

#include <mutex>
#include <thread>
#include <vector>

ConversionJob::ConversionJob(const ConversionSettings& s) : settings(s) {}

ConversionJob::~ConversionJob() = default;

void ConversionJob::prepare(double sampleRate)
{
    chain.setSettings(settings.chainSettings());
    chain.prepare(sampleRate, settings.blockSize);
    outputConvention.prepare(settings.outputFormat, sampleRate, getChunkFrames());
    prepared = true;
}

float ConversionJob::getAppliedRotation() const
{
    return settings.chainSettings().rotationDegrees;
}

// A whole multiple of the block size, so chunk borders never split a block: 512 gives 32 blocks or
// 16384 frames, 3000 gives 15000, and 20000 stays one block. The block size must not be zero.
int ConversionJob::getChunkFrames() const noexcept
{
    return settings.blockSize * juce::jmax(1, 16384 / settings.blockSize);
}

namespace
{
// The first failure of any stage ends the conversion: every queue is aborted so the other stages
// stop at their next hand-off.
class Outcome
{
public:
    explicit Outcome(std::initializer_list<ChunkQueue*> queuesToAbort) : queues(queuesToAbort) {}

    // any thread
    void fail(const juce::Result& failure)
    {
        {
            // Later failures are ignored, so a read error stays the reported reason even if
            // another stage then notices a cancel. The lock is released before the queues are
            // aborted, so it is never held together with theirs.
            std::lock_guard<std::mutex> held(lock);
            if (result.wasOk())
                result = failure;
        }
        for (auto* queue : queues)
            queue->abort();
    }

    juce::Result get() const
    {
        std::lock_guard<std::mutex> held(lock);
        return result;
    }

private:
    mutable std::mutex lock;
    juce::Result result = juce::Result::ok();
    std::vector<ChunkQueue*> queues;
};
} // namespace

juce::Result ConversionJob::run(CapsuleSource& source, BFormatFileWriter& writer,
                                const std::atomic<bool>& cancel, const BlockListener& onBlock,
                                const ProgressListener& onProgress)
{
    jassert(prepared);

    const juce::int64 skip = settings.framesToSkip();
    // The delayed path runs on past the input's end on silence, so its tail reaches the file.
    const juce::int64 streamFrames = source.getLengthInFrames() + skip;
    const int chunkFrames = getChunkFrames();
    const int blockSize = settings.blockSize;

    // Reading, processing and writing overlap: each stage runs on its own thread and passes chunks on
    // in order, so the output is the same as one thread doing the three in turn.
    struct Chunk
    {
        juce::AudioBuffer<double> audio;
        juce::int64 position = 0;
        int frames = 0;
    };
    std::vector<Chunk> chunks((size_t)chunksInFlight);
    for (auto& chunk : chunks)
        chunk.audio.setSize(4, chunkFrames);

    // Each queue has room for every index, so a push never has to wait; a fast reader is held back
    // by waiting for a free chunk instead.
    ChunkQueue free(chunksInFlight), toProcess(chunksInFlight), toWrite(chunksInFlight);
    Outcome outcome{&free, &toProcess, &toWrite};
    const auto interrupted = juce::Result::fail("interrupted");

    for (int i = 0; i < chunksInFlight; ++i)
        free.push(i);

    std::thread reading(
        [&]
        {
            for (juce::int64 position = 0; position < streamFrames;)
            {
                int index = 0;
                if (!free.pop(index))
                    return;
                if (cancel.load())
                    return outcome.fail(interrupted);

                auto& chunk = chunks[(size_t)index];
                chunk.position = position;
                chunk.frames = (int)juce::jmin<juce::int64>(chunkFrames, streamFrames - position);
                if (auto read = source.readNext(chunk.audio, chunk.frames); read.failed())
                    return outcome.fail(read);

                position += chunk.frames;
                if (!toProcess.push(index))
                    return;
            }
            toProcess.finish();
        });

    std::thread writing(
        [&]
        {
            int index = 0;
            while (toWrite.pop(index))
            {
                if (cancel.load())
                    return outcome.fail(interrupted);

                const auto& chunk = chunks[(size_t)index];
                // Drops the first skip frames of the stream. With skip 20000 and chunks of 16384,
                // the first chunk is dropped whole and the second loses 3616 frames; later ones
                // give 0.
                const int dropped = (int)juce::jlimit<juce::int64>(0, chunk.frames, skip - chunk.position);
                if (chunk.frames > dropped)
                {
                    if (auto written = writer.write(chunk.audio, dropped, chunk.frames - dropped);
                        written.failed())
                        return outcome.fail(written);
                    // Listeners run on the writing thread, and the buffer is refilled once its
                    // index goes back to the free queue.
                    if (onBlock)
                        onBlock(chunk.audio, dropped, chunk.frames - dropped);
                }
                if (onProgress)
                    onProgress(writer.getFramesWritten());

                if (!free.push(index))
                    return;
            }
        });

    int index = 0;
    while (toProcess.pop(index))
    {
        if (cancel.load())
        {
            outcome.fail(interrupted);
            break;
        }

        auto& chunk = chunks[(size_t)index];
        // The block refers to the chunk's own samples, so the chain works in place; only the
        // stream's last block can be shorter than blockSize.
        for (int start = 0; start < chunk.frames; start += blockSize)
        {
            juce::AudioBuffer<double> block(chunk.audio.getArrayOfWritePointers(), 4, start,
                                            juce::jmin(blockSize, chunk.frames - start));
            chain.process(block);
        }
        outputConvention.process(chunk.audio, chunk.frames);

        if (!toWrite.push(index))
            break;
    }
    // Lets the writer drain what is queued and then leave its loop; without this its pop() would
    // wait forever and the join below would hang.
    toWrite.finish();

    reading.join();
    writing.join();
    return outcome.get();
}
