#pragma once

#include "take/CapsuleSource.h"

#include <array>
#include <cstdint>

namespace kalto
{
// A built-in A-format recording, so the converter can be tried with no recording at hand: noise
// plus a tone, circling an upright microphone once to the left while rising and falling, simulated
// as a plane wave on four ideal cardioid capsules.
class DemoScene : public CapsuleSource
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr double durationSeconds = 8.0;

    double getSampleRate() const override { return sampleRate; }
    juce::int64 getLengthInFrames() const override;
    juce::Result readNext(juce::AudioBuffer<double>& dest, int numFrames) override;

    // Where the source is at a time, in degrees: azimuth from the front towards the left,
    // elevation upwards.
    static double azimuthAt(double seconds);
    static double elevationAt(double seconds);

    // The four capsule gains (0.5 + 0.5 cos of the angle to each capsule's axis) for a plane wave
    // arriving from a direction, for an upright microphone.
    static std::array<double, 4> capsuleGains(double azimuthDegrees, double elevationDegrees);

private:
    double nextSourceSample();

    juce::int64 position = 0;
    std::uint32_t noiseState = 0x6b1f3c2du;
    double noiseSmoothed = 0.0;
};
} // namespace kalto
