#pragma once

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
    enum class OutputFormat
    {
        fuma,
        ambix,
        n3d, // ambiX's order with X, Y, Z raised by sqrt 3
        uhj  // two-channel stereo encoded from FuMa
    };

    using Orientation = kalto::ABConversionChain::Orientation;

    enum class SampleFormat
    {
        fromInput,
        int16,
        int24,
        float32
    };

    OutputFormat outputFormat = OutputFormat::ambix;
    Orientation orientation = kalto::ABConversionChain::Settings().orientation;
    double rotationDegrees = kalto::ABConversionChain::Settings().rotationDegrees;
    // The microphone's tilt, levelled between the mount and the rotation; both 0 skip the stage.
    // Positive pitch: its front was raised; positive roll: its left side was lowered.
    double pitchDegrees = 0.0;
    double rollDegrees = 0.0;
    bool lowCut = kalto::ABConversionChain::Settings().lowCut;
    bool coincidence = kalto::ABConversionChain::Settings().coincidence;
    SampleFormat sampleFormat = SampleFormat::fromInput;
    int blockSize = 512;
    bool align = true;

    static constexpr int defaultBlockSize = 512;
    static constexpr double maximumPitchDegrees = 90.0;
    static constexpr double maximumRollDegrees = 180.0;

    // Channels in the output file: 2 for UHJ, 4 for B-format.
    int outputChannels() const noexcept { return outputFormat == OutputFormat::uhj ? 2 : 4; }
    static constexpr int maximumBlockSize = 1 << 16;

    // Samples to drop from the start of the processed stream: the delay of the path actually
    // taken, which is the correction filters' when they are on and nothing when they are off.
    int framesToSkip() const noexcept;

    // The chain's settings, the rotation snapped to whole degrees as the plug-in's parameter
    // snaps it, so that a conversion matches the plug-in. N3D asks the chain for ambiX and UHJ for
    // FuMa.
    kalto::ABConversionChain::Settings chainSettings() const noexcept;

    static const char* name(OutputFormat format) noexcept;
    static const char* name(Orientation orientation) noexcept;
    static const char* name(SampleFormat format) noexcept;
};
} // namespace kalto
