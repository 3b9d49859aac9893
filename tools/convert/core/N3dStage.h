#pragma once

#include "core/OutputStage.h"

namespace kalto
{
// N3D from ambiX: the same order, X, Y and Z raised by sqrt 3.
class N3dStage : public OutputStage
{
public:
    // N3D's gain on X, Y and Z relative to SN3D (ambiX).
    static constexpr double gain = 1.7320508075688772;

    void prepare(double sampleRate, int maximumFrames) override;
    void process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept override;
};
} // namespace kalto
