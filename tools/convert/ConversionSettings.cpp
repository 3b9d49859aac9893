/*
 * Derives from the conversion settings what the processing needs, the chain's own settings and the
 * count of leading frames to drop, and gives the display text of each enumeration value.
 */
#include "ConversionSettings.h"

int ConversionSettings::framesToSkip() const noexcept
{
    // Both flags must hold: with align off the delay is kept on purpose, and with coincidence off
    // dropping frames would cut real audio.
    return align && coincidence ? kalto::ABConversionChain::latencySamples : 0;
}

kalto::ABConversionChain::Settings ConversionSettings::chainSettings() const noexcept
{
    kalto::ABConversionChain::Settings chain;
    chain.lowCut = lowCut;
    chain.coincidence = coincidence;
    // The field keeps the unsnapped value; 12.4 degrees reaches the chain as 12.
    chain.rotationDegrees = kalto::parameters::rotation.range().snapToLegalValue((float)rotationDegrees);
    chain.orientation = orientation;
    chain.outputFormat = outputFormat;
    return chain;
}

const char* ConversionSettings::name(OutputFormat format) noexcept
{
    return format == OutputFormat::ambix ? "ambiX" : "FuMa";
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
    // Reached only by a value outside the enumeration; the result is still non-null.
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
