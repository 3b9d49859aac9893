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
    // Before processing: makes and prepares the convention's stage.
    void prepare(OutputFormat format, double sampleRate, int maximumFrames);

    // processing stage: frames [0, numFrames) of the first four channels, in place. Afterwards the
    // convention's channels lead the chunk.
    void process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept;

private:
    std::unique_ptr<OutputStage> stage;
};
} // namespace kalto
