/*
 * Multiplies channels 1 to 3 by sqrt 3 in place, leaving W in channel 0; nothing needs preparing.
 */
#include "core/N3dStage.h"

namespace kalto
{
void N3dStage::prepare(double, int) {}

void N3dStage::process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept
{
    for (int ch = 1; ch < 4; ++ch)
    {
        double* samples = chunk.getWritePointer(ch);
        for (int i = 0; i < numFrames; ++i)
            samples[i] *= gain;
    }
}
} // namespace kalto
