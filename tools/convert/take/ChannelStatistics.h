#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kalto
{
// Level figures of four channels over a whole take: RMS, peak, DC offset and how many samples sit at
// full scale. Fed block by block on whichever thread sees the audio; read once the take has ended.
class ChannelStatistics
{
public:
    static constexpr int numChannels = 4;

    // A sample counts as full scale from the largest 16-bit code on: a recorder that clipped leaves
    // its largest (or smallest) code, and this catches it at any bit depth and in float files.
    static constexpr double fullScale = 32767.0 / 32768.0;

    struct Figures
    {
        double rms = 0.0;
        double peak = 0.0;
        double dcOffset = 0.0;
        juce::int64 fullScaleSamples = 0;
    };

    // Adds frames [start, start + numFrames) of channels 0 to 3. Does not allocate.
    void add(const juce::AudioBuffer<double>& block, int start, int numFrames) noexcept;

    Figures get(int channel) const noexcept;
    juce::int64 getFrames() const noexcept { return frames; }

    // 20 log10 of a level; a silent channel's level is reported as -inf.
    static double toDecibels(double level) noexcept;

private:
    std::array<double, numChannels> sumOfSquares{}, sum{}, peak{};
    std::array<juce::int64, numChannels> fullScaleSamples{};
    juce::int64 frames = 0;
};
} // namespace kalto
