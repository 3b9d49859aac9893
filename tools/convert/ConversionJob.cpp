#include "ConversionJob.h"

#include "processor/ZedUdurudavorAudioProcessor.h"

ConversionJob::ConversionJob(const ConversionSettings& s) : settings(s) {}

ConversionJob::~ConversionJob() = default;

void ConversionJob::prepare(double sampleRate)
{
    processor =
        std::make_unique<ZedUdurudavorAudioProcessor>(ZedUdurudavorAudioProcessor::Analytics::disabled);
    settings.applyTo(*processor);
    processor->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
    processor->setNonRealtime(true);
    processor->setRateAndBufferSizeDetails(sampleRate, settings.blockSize);
    processor->prepareToPlay(sampleRate, settings.blockSize);
}

float ConversionJob::getAppliedRotation() const
{
    return processor != nullptr ? ConversionSettings::snappedRotation(*processor) : 0.0f;
}

int ConversionJob::getChunkFrames() const noexcept
{
    return settings.blockSize * juce::jmax(1, 8192 / settings.blockSize);
}

juce::Result ConversionJob::run(CapsuleSource& source, BFormatFileWriter& writer,
                                const std::atomic<bool>& cancel, const BlockListener& onBlock,
                                const ProgressListener& onProgress)
{
    jassert(processor != nullptr);

    const juce::int64 skip = settings.framesToSkip();
    const juce::int64 outputFrames = source.getLengthInFrames();
    // The delayed path runs on past the input's end on silence, so its tail reaches the file.
    const juce::int64 streamFrames = outputFrames + skip;
    const int chunkFrames = getChunkFrames();
    const int blockSize = settings.blockSize;

    juce::AudioBuffer<double> chunk(4, chunkFrames);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < streamFrames;)
    {
        if (cancel.load())
            return juce::Result::fail("interrupted");

        const int n = (int)juce::jmin<juce::int64>(chunkFrames, streamFrames - position);
        if (auto read = source.readNext(chunk, n); read.failed())
            return read;

        for (int start = 0; start < n; start += blockSize)
        {
            juce::AudioBuffer<double> block(chunk.getArrayOfWritePointers(), 4, start,
                                            juce::jmin(blockSize, n - start));
            processor->processBlock(block, midi);
        }

        const int dropped = (int)juce::jlimit<juce::int64>(0, n, skip - position);
        if (n > dropped)
        {
            if (auto written = writer.write(chunk, dropped, n - dropped); written.failed())
                return written;
            if (onBlock)
                onBlock(chunk, dropped, n - dropped);
        }

        position += n;
        if (onProgress)
            onProgress(writer.getFramesWritten());
    }

    return juce::Result::ok();
}
