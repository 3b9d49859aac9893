#pragma once

#include "core/BinauralFilterCache.h"
#include "core/OutputFormats.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace kalto
{
// The converter's last stage, after the chain: turns its ambiX or FuMa into the chosen file
// convention with the convention's OutputStage; conventions the chain makes itself pass untouched.
class OutputConvention
{
public:
    // Before processing: makes and prepares the convention's stage, with the binaural filters at
    // the take's rate from filters, or else read and designed from the head-related set (an empty
    // file: the default set), for a convention that renders through one. Fails, naming the file,
    // when the set cannot be read.
    juce::Result prepare(OutputFormat format, double sampleRate, int maximumFrames,
                         const juce::File& headRelatedFile = {},
                         std::shared_ptr<BinauralFilterCache> filters = nullptr);

    // Reads the head-related set in a file (an empty one: the default set).
    static std::shared_ptr<BinauralFilterCache> filtersFrom(const juce::File& headRelatedFile);

    // After prepare: the frames by which the stage delays the chain's output.
    int getLatencyFrames() const noexcept { return stage != nullptr ? stage->getLatencyFrames() : 0; }

    // processing stage: frames [0, numFrames) of the first four channels, in place. Afterwards the
    // convention's channels lead the chunk.
    void process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept;

private:
    std::unique_ptr<OutputStage> stage;
};
} // namespace kalto
