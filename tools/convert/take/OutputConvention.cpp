#include "take/OutputConvention.h"

namespace kalto
{
void OutputConvention::prepare(OutputFormat format, double sampleRate, int maximumFrames)
{
    const auto makeStage = OutputFormats::of(format).makeStage;
    stage = makeStage != nullptr ? makeStage() : nullptr;
    if (stage != nullptr)
        stage->prepare(sampleRate, maximumFrames);
}

void OutputConvention::process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept
{
    if (stage != nullptr)
        stage->process(chunk, numFrames);
}
} // namespace kalto
