#pragma once

#include "take/DirectionMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace kalto
{
// Where the sound of a take came from, read from its B-format's active intensity (the time averages
// of W·X, W·Y and W·Z), which points at the source for a plane wave and averages out for diffuse
// sound. Every frame of 100 ms adds its intensity to a map of the whole take and, in the first
// seconds, to a map of the slate; consecutive windows give the direction over time. The windows
// start at half a second and double in length as a long take needs (as LevelTimeline's).
// Fed block by block from one thread at a time; read once the take has ended.
class DirectionAnalyser
{
public:
    static constexpr double frameSeconds = 0.1;
    // The start of a take, where a slate (a voice or a clap in front) tells the capsule order.
    static constexpr double slateSeconds = 5.0;
    static constexpr int maxWindows = 600;

    struct Window
    {
        double startSeconds = 0.0;
        double azimuthDegrees = 0.0;   // from the front towards the left
        double elevationDegrees = 0.0; // upwards
        double wRmsDb = -200.0;
        double share = 0.0; // of the take's directional energy
    };

    // What a whole take shows; empty when it was too short or silent.
    struct Summary
    {
        std::vector<DirectionMap::Direction> dominant, slate;
        double windowSeconds = 0.0;
        std::vector<Window> windows;
        DirectionMap map;
    };

    // channelsOfWXYZ: the block's channels holding W, X, Y and Z.
    DirectionAnalyser(const std::array<int, 4>& channelsOfWXYZ, double sampleRate,
                      double firstWindowSeconds = 0.5);

    void process(const juce::AudioBuffer<double>& block, int start, int numFrames);

    // Every window so far, a partial last one included.
    std::vector<Window> getWindows() const;
    double getWindowSeconds() const noexcept { return (double)windowFrames / sampleRate; }

    // The summary of everything processed, a partial last frame included.
    Summary summarise() const;

    // The direction of the intensity vector (x, y, z), in degrees.
    static void directionOf(double x, double y, double z, double& azimuthDegrees, double& elevationDegrees)
    {
        DirectionMap::directionOf(x, y, z, azimuthDegrees, elevationDegrees);
    }

private:
    struct Sums
    {
        double wx = 0.0, wy = 0.0, wz = 0.0, ww = 0.0, directional = 0.0;
        juce::int64 frames = 0;
    };

    void closeFrame();
    void closeFrameInto(size_t window);
    void halveWindows();

    std::array<int, 4> channelOf;
    double sampleRate;
    int frameLength;
    juce::int64 windowFrames;

    Sums frame;
    juce::int64 framesSeen = 0;
    std::vector<Sums> windows;
    DirectionMap map, slateMap;
};
} // namespace kalto
