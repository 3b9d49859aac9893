#pragma once

#include "core/BinauralFilterCache.h"
#include "core/OutputFormats.h"
#include "dsp/ABConversionChain.h"

#include <juce_core/juce_core.h>

namespace kalto
{
// Everything a conversion is asked to do: the chain's settings (the plug-in's five, and the
// microphone's tilt, which only the converter sets), the converter's own output conventions (N3D and
// UHJ, made from the chain's ambiX and FuMa) and the file-level choices (sample format, block size,
// latency alignment).
struct ConversionSettings
{
    using OutputFormat = kalto::OutputFormat;

    using Orientation = kalto::ABConversionChain::Orientation;

    enum class SampleFormat
    {
        fromInput,
        int16,
        int24,
        float32
    };

    // The chain's settings as asked for. Its output format is not read: the output convention
    // decides what the chain makes (chainSettings()).
    kalto::ABConversionChain::Settings chain;
    OutputFormat outputFormat = OutputFormat::ambix;
    SampleFormat sampleFormat = SampleFormat::fromInput;
    int blockSize = 512;
    bool align = true;
    // Loudness after BS.1770 (integrated and true peak) goes only into a report, and its true-peak
    // oversampling costs more than the conversion itself, so it is measured only when asked for.
    bool measureLoudness = false;
    // The head-related set a binaural render uses; empty for the default one.
    juce::File headRelatedFile;
    // That set's filters, designed once for the run and shared by its takes; when empty, each take
    // reads and designs them itself.
    std::shared_ptr<BinauralFilterCache> binauralFilters;

    static constexpr int defaultBlockSize = 512;
    static constexpr double maximumPitchDegrees = 90.0;
    static constexpr double maximumRollDegrees = 180.0;

    // Channels in the output file.
    int outputChannels() const { return OutputFormats::of(outputFormat).numChannels(); }
    static constexpr int maximumBlockSize = 1 << 16;

    // Samples to drop from the start of the processed stream: the delay of the path actually
    // taken, which is the correction filters' when they are on and nothing when they are off.
    int framesToSkip() const noexcept;

    // The chain's settings, the rotation snapped to whole degrees as the plug-in's parameter
    // snaps it, so that a conversion matches the plug-in, and the chain's output format the one
    // the output convention is made from.
    kalto::ABConversionChain::Settings chainSettings() const;

    static const char* name(OutputFormat format);
    // The mount's word, as typed after --orientation and reported: the parameter's text in lower case.
    static juce::String name(Orientation orientation);
    static const char* name(SampleFormat format) noexcept;
};
} // namespace kalto
