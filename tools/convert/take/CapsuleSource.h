#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalto
{
// A stream of A-format: the four capsule signals front-left-up, front-right-down, back-left-down,
// back-right-up, read front to back in blocks.
class CapsuleSource
{
public:
    virtual ~CapsuleSource() = default;

    virtual double getSampleRate() const = 0;
    virtual juce::int64 getLengthInFrames() const = 0;

    // reading stage. Fills channels 0 to 3 of dest with the next numFrames frames; frames past the end
    // are zero. Fails with a message when the underlying data cannot be read.
    virtual juce::Result readNext(juce::AudioBuffer<double>& dest, int numFrames) = 0;
};
} // namespace kalto
