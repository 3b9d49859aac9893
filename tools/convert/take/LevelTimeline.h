#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kalto
{
// The RMS level of a few channels over a take, in consecutive windows. The windows start short and
// double in length whenever there would be more than maxWindows of them, so a two-hour take is
// drawn from as few figures as a two-minute one and memory stays bounded.
// Fed block by block from one thread at a time; read once the take has ended.
class LevelTimeline
{
public:
    static constexpr int maxWindows = 600;

    LevelTimeline() = default;
    LevelTimeline(int numChannels, double sampleRate, double firstWindowSeconds = 0.5);

    // Adds frames [start, start + numFrames) of channels 0 to numChannels - 1.
    void add(const juce::AudioBuffer<double>& block, int start, int numFrames);

    int getNumChannels() const noexcept { return numChannels; }
    double getWindowSeconds() const noexcept
    {
        return sampleRate > 0.0 ? (double)windowFrames / sampleRate : 0.0;
    }
    // Every window so far, a partial last one included.
    int getNumWindows() const noexcept { return (int)frames.size(); }
    double getRms(int channel, int window) const;

private:
    void halve();

    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 windowFrames = 1;
    std::vector<juce::int64> frames;          // per window
    std::vector<std::vector<double>> squares; // per channel, per window
};
} // namespace kalto
