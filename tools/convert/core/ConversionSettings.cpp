#include "core/ConversionSettings.h"

namespace kalto
{
int ConversionSettings::framesToSkip() const noexcept
{
    return align && coincidence ? kalto::ABConversionChain::latencySamples : 0;
}

kalto::ABConversionChain::Settings ConversionSettings::chainSettings() const noexcept
{
    kalto::ABConversionChain::Settings chain;
    chain.lowCut = lowCut;
    chain.coincidence = coincidence;
    chain.rotationDegrees = kalto::parameters::rotation.range().snapToLegalValue((float)rotationDegrees);
    chain.orientation = orientation;
    const bool ambixOrder = outputFormat == OutputFormat::ambix || outputFormat == OutputFormat::n3d;
    chain.outputFormat = ambixOrder ? kalto::ABConversionChain::OutputFormat::ambix
                                    : kalto::ABConversionChain::OutputFormat::fuma;
    chain.pitchDegrees = pitchDegrees;
    chain.rollDegrees = rollDegrees;
    return chain;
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
} // namespace kalto
