/*
 * Picks the output stage for a file convention and runs chunks through it. Preparing looks the
 * convention up, fetches binaural filters if it needs them, and makes the stage from those inputs.
 * Without a stage, processing leaves the chunk as it is.
 */
#include "take/OutputConvention.h"

#include "core/BinauralDecoder.h"
#include "io/SofaReader.h"

namespace kalto
{
std::shared_ptr<BinauralFilterCache> OutputConvention::filtersFrom(const juce::File& headRelatedFile)
{
    const auto file = headRelatedFile == juce::File() ? SofaReader::defaultFile() : headRelatedFile;
    // The file is captured by value because the function is kept by the cache and outlives this
    // call.
    return std::make_shared<BinauralFilterCache>(
        [file](double sampleRate, juce::String& error)
        {
            const HeadRelatedSetCache cache(HeadRelatedSetCache::defaultFolder());
            auto set = SofaReader::read(file, sampleRate, error, SofaReader::defaultLimitSeconds,
                                        BinauralDecoder::loudspeakerDirections(), &cache);
            if (set == nullptr)
                error = "--hrtf " + file.getFullPathName() + ": " + error;
            return set;
        });
}

juce::Result OutputConvention::prepare(OutputFormat format, double sampleRate, int maximumFrames,
                                       const juce::File& headRelatedFile,
                                       std::shared_ptr<BinauralFilterCache> filters)
{
    const auto& convention = OutputFormats::of(format);
    // An earlier stage is dropped first, so a failure below leaves none behind from a previous
    // format or rate.
    stage = nullptr;
    OutputStage::Inputs inputs;
    if (convention.headRelated)
    {
        // A cache handed in takes precedence, and headRelatedFile is then not used.
        if (filters == nullptr)
            filters = filtersFrom(headRelatedFile);
        juce::String error;
        inputs.binaural = filters->get(sampleRate, error);
        if (inputs.binaural == nullptr)
            return juce::Result::fail(error);
    }
    if (convention.makeStage != nullptr)
    {
        stage = convention.makeStage(inputs);
        stage->prepare(sampleRate, maximumFrames);
    }
    return juce::Result::ok();
}

void OutputConvention::process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept
{
    if (stage != nullptr)
        stage->process(chunk, numFrames);
}
} // namespace kalto
