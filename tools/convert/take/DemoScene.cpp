/*
 * Synthesises one mono source sample per frame and scales it by four gains worked out from the
 * source's direction at that moment. The frame position sets the time for both the tone and the
 * direction, and it carries over between reads together with the noise state, so blocks continue
 * seamlessly but cannot be rewound.
 */
#include "take/DemoScene.h"

#include <cmath>

namespace kalto
{
namespace
{
// Capsule axes in the order front-left-up, front-right-down, back-left-down, back-right-up, with X to
// the front, Y to the left and Z up.
constexpr double capsuleAxes[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
} // namespace

juce::int64 DemoScene::getLengthInFrames() const
{
    return (juce::int64)(sampleRate * durationSeconds);
}

double DemoScene::azimuthAt(double seconds)
{
    return 360.0 * seconds / durationSeconds;
}

double DemoScene::elevationAt(double seconds)
{
    // One sine cycle over the 8 seconds: +30 degrees at 2 s, level at 4 s, -30 at 6 s.
    return 30.0 * std::sin(juce::MathConstants<double>::twoPi * seconds / durationSeconds);
}

std::array<double, 4> DemoScene::capsuleGains(double azimuthDegrees, double elevationDegrees)
{
    const double az = juce::degreesToRadians(azimuthDegrees);
    const double el = juce::degreesToRadians(elevationDegrees);
    const double direction[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};

    std::array<double, 4> gains{};
    for (size_t k = 0; k < 4; ++k)
    {
        double cosine = 0.0;
        for (size_t i = 0; i < 3; ++i)
            cosine += capsuleAxes[k][i] * direction[i];
        // The axes have length sqrt(3), so dividing by it leaves a true cosine. From straight
        // ahead the front capsules get 0.5 + 0.5 / 1.732 = 0.789 and the back ones 0.211.
        gains[k] = 0.5 + 0.5 * cosine / std::sqrt(3.0);
    }
    return gains;
}

double DemoScene::nextSourceSample()
{
    // A fixed xorshift sequence, gently low-passed, keeps the demo identical on every run.
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    // Maps the 32-bit state to between -1 and 1.
    const double white = (double)noiseState / 2147483648.0 - 1.0;
    noiseSmoothed += 0.5 * (white - noiseSmoothed);

    const double t = (double)position / sampleRate;
    const double tone = std::sin(juce::MathConstants<double>::twoPi * 440.0 * t);
    return 0.3 * noiseSmoothed + 0.15 * tone;
}

juce::Result DemoScene::readNext(juce::AudioBuffer<double>& dest, int numFrames)
{
    const juce::int64 length = getLengthInFrames();
    // The position moves on past the end as well, where frames are silent: ConversionJob::run
    // reads beyond the length when it has frames to skip.
    for (int s = 0; s < numFrames; ++s, ++position)
    {
        std::array<double, 4> capsules{};
        if (position < length)
        {
            const double t = (double)position / sampleRate;
            const double x = nextSourceSample();
            capsules = capsuleGains(azimuthAt(t), elevationAt(t));
            for (auto& c : capsules)
                c *= x;
        }
        for (int ch = 0; ch < 4; ++ch)
            dest.setSample(ch, s, capsules[(size_t)ch]);
    }
    return juce::Result::ok();
}
} // namespace kalto
