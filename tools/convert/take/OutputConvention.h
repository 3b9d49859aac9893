#pragma once

#include "core/ConversionSettings.h"
#include "dsp/UhjEncoder.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalto
{
// The converter's last stage, after the chain: turns its ambiX or FuMa into the chosen file
// convention. ambiX and FuMa pass untouched; N3D raises ambiX's X, Y, Z by sqrt 3; UHJ encodes FuMa's
// W, X, Y into two channels, left in channel 0 and right in channel 1.
class OutputConvention
{
public:
    // Before processing: allocates what the UHJ encoder needs.
    void prepare(ConversionSettings::OutputFormat format, double sampleRate, int maximumFrames);

    // processing stage: frames [0, numFrames) of the first four channels, in place. Afterwards the
    // first getNumChannels() channels hold the file's channels.
    void process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept;

    int getNumChannels() const noexcept { return format == ConversionSettings::OutputFormat::uhj ? 2 : 4; }

    // N3D's gain on X, Y and Z relative to SN3D (ambiX).
    static constexpr double n3dGain = 1.7320508075688772;

private:
    ConversionSettings::OutputFormat format = ConversionSettings::OutputFormat::ambix;
    kalto::UhjEncoder uhj;
};
} // namespace kalto
