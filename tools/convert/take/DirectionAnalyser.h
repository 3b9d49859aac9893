#pragma once

#include "core/OutputFormats.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace kalto
{
// Reads B-format as it is written: the level of each channel, and the direction of the sound in
// consecutive windows from the active intensity (the time averages of W·X, W·Y and W·Z). A convention
// without B-format axes (UHJ) has no such direction: for it only the channels' levels are kept.
class DirectionAnalyser
{
public:
    struct Window
    {
        double startSeconds = 0.0;
        double azimuthDegrees = 0.0;   // from the front towards the left
        double elevationDegrees = 0.0; // upwards
        double wRmsDb = -200.0;
    };

    DirectionAnalyser(OutputFormat format, double sampleRate, int windowFrames);

    // writing stage
    void process(const juce::AudioBuffer<double>& block, int start, int numFrames);

    // The completed windows so far; a trailing partial window is left out.
    const std::vector<Window>& getWindows() const noexcept { return windows; }

    // Level of file channel ch (0 to 3) over everything processed, in dB full scale.
    double getRmsDb(int ch) const;
    double getPeakDb(int ch) const;

    int getNumChannels() const noexcept { return convention.numChannels(); }
    bool hasDirections() const noexcept { return convention.axes.has_value(); }

    // The name of file channel ch in the chosen convention ("W", "Y", "Z", "X" for ambiX).
    const char* getChannelName(int ch) const noexcept;

    // The direction of the intensity vector (x, y, z), in degrees.
    static void directionOf(double x, double y, double z, double& azimuthDegrees, double& elevationDegrees);

private:
    void closeWindow();

    const OutputFormats::Description& convention;
    double sampleRate;
    int windowFrames;

    std::array<double, 4> sumSquares{}, peaks{};
    juce::int64 framesSeen = 0;

    double wx = 0.0, wy = 0.0, wz = 0.0, ww = 0.0;
    int framesInWindow = 0;
    std::vector<Window> windows;
};
} // namespace kalto
