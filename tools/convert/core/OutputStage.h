#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalto
{
// The converter's last stage after the chain, which turns the chain's ambiX or FuMa into an output
// convention the chain does not make. Each convention that needs one names its stage in
// OutputFormats.
class OutputStage
{
public:
    virtual ~OutputStage() = default;

    // Before processing; may allocate.
    virtual void prepare(double sampleRate, int maximumFrames) = 0;

    // Frames [0, numFrames) of the chain's four channels, in place; afterwards the first channels
    // hold the file's channels.
    virtual void process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept = 0;
};
} // namespace kalto
