#pragma once

#include "dsp/ABConversionChain.h"

#include <juce_core/juce_core.h>

// Everything a conversion is asked to do: the chain's five settings plus the file-level choices
// (sample format, block size, latency alignment).
struct ConversionSettings
{
    using OutputFormat = kalto::ABConversionChain::OutputFormat;
    using Orientation = kalto::ABConversionChain::Orientation;

    enum class SampleFormat
    {
        fromInput,
        int16,
        int24,
        float32
    };

    OutputFormat outputFormat = kalto::ABConversionChain::Settings().outputFormat;
    Orientation orientation = kalto::ABConversionChain::Settings().orientation;
    double rotationDegrees = kalto::ABConversionChain::Settings().rotationDegrees;
    bool lowCut = kalto::ABConversionChain::Settings().lowCut;
    bool coincidence = kalto::ABConversionChain::Settings().coincidence;
    SampleFormat sampleFormat = SampleFormat::fromInput;
    int blockSize = 512;
    bool align = true;

    static constexpr int defaultBlockSize = 512;
    static constexpr int maximumBlockSize = 1 << 16;

    // Samples to drop from the start of the processed stream: the delay of the path actually
    // taken, which is the correction filters' when they are on and nothing when they are off.
    int framesToSkip() const noexcept;

    // The chain's settings, the rotation snapped to whole degrees as the plug-in's parameter
    // snaps it, so that a conversion matches the plug-in.
    kalto::ABConversionChain::Settings chainSettings() const noexcept;

    static const char* name(OutputFormat format) noexcept;
    static const char* name(Orientation orientation) noexcept;
    static const char* name(SampleFormat format) noexcept;
};
