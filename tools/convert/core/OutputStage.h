#pragma once

#include "core/BinauralDecoder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace kalto
{
// The converter's last stage after the chain, which turns the chain's ambiX or FuMa into an output
// convention the chain does not make. Each convention that needs one names its stage in
// OutputFormats.
class OutputStage
{
public:
    // What a stage is made from besides the chain's output.
    struct Inputs
    {
        // The binaural filters designed at the take's rate, for a convention that renders through a
        // head-related set.
        std::shared_ptr<const BinauralDecoder> binaural;
    };

    virtual ~OutputStage() = default;

    // Before processing; may allocate.
    virtual void prepare(double sampleRate, int maximumFrames) = 0;

    // Frames [0, numFrames) of the chain's four channels, in place; afterwards the first channels
    // hold the file's channels.
    virtual void process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept = 0;

    // After prepare: frames by which the stage delays its input, removed when aligning.
    virtual int getLatencyFrames() const noexcept { return 0; }
};
} // namespace kalto
