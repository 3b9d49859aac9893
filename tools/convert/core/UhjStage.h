#pragma once

#include "core/OutputStage.h"
#include "dsp/UhjEncoder.h"

namespace kalto
{
// Two-channel UHJ from FuMa's W, X and Y: left in channel 0, right in channel 1.
class UhjStage : public OutputStage
{
public:
    void prepare(double sampleRate, int maximumFrames) override;
    void process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept override;

private:
    kalto::UhjEncoder encoder;
};
} // namespace kalto
