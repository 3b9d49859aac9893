#include "ConversionSettings.h"

#include "processor/ZedUdurudavorAudioProcessor.h"

int ConversionSettings::framesToSkip() const noexcept
{
    return align && coincidence ? ZedUdurudavorAudioProcessor::latencySamples : 0;
}

void ConversionSettings::applyTo(ZedUdurudavorAudioProcessor& processor) const
{
    auto& tree = *processor.parameterTree;
    auto set = [&tree](const juce::String& id, float realValue)
    {
        auto* parameter = tree.getParameter(id);
        jassert(parameter != nullptr);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
    };

    set(processor.highPassId, highPass ? 1.0f : 0.0f);
    set(processor.coincidenceId, coincidence ? 1.0f : 0.0f);
    set(processor.rotationId, (float)rotationDegrees);
    set(processor.orientationId, (float)(int)orientation);
    // N3D is scaled from ambiX and UHJ encoded from FuMa after the processor.
    const bool ambixOrder = outputFormat == OutputFormat::ambix || outputFormat == OutputFormat::n3d;
    set(processor.outputFormatId, ambixOrder ? 1.0f : 0.0f);
}

float ConversionSettings::snappedRotation(ZedUdurudavorAudioProcessor& processor)
{
    return processor.parameterTree->getRawParameterValue(processor.rotationId)->load();
}

const char* ConversionSettings::name(OutputFormat format) noexcept
{
    switch (format)
    {
    case OutputFormat::fuma:
        return "FuMa";
    case OutputFormat::ambix:
        return "ambiX";
    case OutputFormat::n3d:
        return "N3D";
    case OutputFormat::uhj:
        return "UHJ";
    }
    return "";
}

const char* ConversionSettings::name(Orientation orientation) noexcept
{
    switch (orientation)
    {
    case Orientation::upright:
        return "upright";
    case Orientation::upsideDown:
        return "upside-down";
    case Orientation::endfire:
        return "endfire";
    }
    return "";
}

const char* ConversionSettings::name(SampleFormat format) noexcept
{
    switch (format)
    {
    case SampleFormat::fromInput:
        return "as input";
    case SampleFormat::int16:
        return "16-bit";
    case SampleFormat::int24:
        return "24-bit";
    case SampleFormat::float32:
        return "32-bit float";
    }
    return "";
}
