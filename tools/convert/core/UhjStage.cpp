/*
 * Runs the encoder over the chunk's first three channels in place: its two outputs overwrite its
 * first two inputs.
 */
#include "core/UhjStage.h"

namespace kalto
{
void UhjStage::prepare(double sampleRate, int maximumFrames)
{
    encoder.prepare(sampleRate, maximumFrames);
}

void UhjStage::process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept
{
    encoder.process(chunk.getReadPointer(0), chunk.getReadPointer(1), chunk.getReadPointer(2),
                    chunk.getWritePointer(0), chunk.getWritePointer(1), numFrames);
}
} // namespace kalto
