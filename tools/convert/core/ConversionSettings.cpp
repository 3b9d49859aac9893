/*
 * Translates the requested settings into what the chain is given and what the user reads: output
 * conventions come from the OutputFormats table, and orientation words from the plug-in
 * parameter's own texts.
 */
#include "core/ConversionSettings.h"

namespace kalto
{
int ConversionSettings::framesToSkip() const noexcept
{
    return align && chain.coincidence ? kalto::ABConversionChain::latencySamples : 0;
}

kalto::ABConversionChain::Settings ConversionSettings::chainSettings() const
{
    auto handed = chain;
    handed.rotationDegrees = kalto::parameters::rotation.range().snapToLegalValue(chain.rotationDegrees);
    // A request for UHJ, for example, makes the chain produce FuMa; the member chain keeps what
    // was asked for.
    handed.outputFormat = OutputFormats::of(outputFormat).chainFormat;
    return handed;
}

const char* ConversionSettings::name(OutputFormat format)
{
    return OutputFormats::of(format).name;
}

juce::String ConversionSettings::name(Orientation orientation)
{
    const auto index = static_cast<size_t>(kalto::parameters::orientation.valueOf(orientation));
    jassert(index < kalto::parameters::orientation.texts.size());
    return juce::String(kalto::parameters::orientation.texts[index]).toLowerCase();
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
    // Only a value outside the enum gets here.
    return "";
}
} // namespace kalto
