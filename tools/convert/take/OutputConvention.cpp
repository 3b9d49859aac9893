#include "take/OutputConvention.h"

#include "io/SofaReader.h"

namespace kalto
{
juce::Result OutputConvention::prepare(OutputFormat format, double sampleRate, int maximumFrames,
                                       const juce::File& headRelatedFile)
{
    const auto& convention = OutputFormats::of(format);
    stage = nullptr;
    OutputStage::Inputs inputs;
    if (convention.headRelated)
    {
        const auto file = headRelatedFile == juce::File() ? SofaReader::defaultFile() : headRelatedFile;
        juce::String error;
        inputs.headRelated = SofaReader::read(file, sampleRate, error);
        if (inputs.headRelated == nullptr)
            return juce::Result::fail("--hrtf " + file.getFullPathName() + ": " + error);
    }
    if (convention.makeStage != nullptr)
    {
        stage = convention.makeStage(inputs);
        stage->prepare(sampleRate, maximumFrames);
    }
    return juce::Result::ok();
}

void OutputConvention::process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept
{
    if (stage != nullptr)
        stage->process(chunk, numFrames);
}
} // namespace kalto
