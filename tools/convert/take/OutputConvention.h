#pragma once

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
    // Before processing: makes and prepares the convention's stage, reading the head-related set
    // at the take's rate for a convention that renders through one (an empty file: the default
    // set). Fails, naming the file, when the set cannot be read.
    juce::Result prepare(OutputFormat format, double sampleRate, int maximumFrames,
                         const juce::File& headRelatedFile = {});

    // After prepare: the frames by which the stage delays the chain's output.
    int getLatencyFrames() const noexcept { return stage != nullptr ? stage->getLatencyFrames() : 0; }

    // processing stage: frames [0, numFrames) of the first four channels, in place. Afterwards the
    // convention's channels lead the chunk.
    void process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept;

private:
    std::unique_ptr<OutputStage> stage;
};
} // namespace kalto
