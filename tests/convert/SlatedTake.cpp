/*
 * Builds a four-channel test recording from two pure functions: unitVector turns angles into a
 * direction, and slatedTake weighs noise by how squarely each capsule faces that direction. The
 * random seed is fixed, so the same order gives the same take.
 */
#include "SlatedTake.h"

#include <cmath>

std::array<double, 3> unitVector(double azimuthDegrees, double elevationDegrees)
{
    const double az = azimuthDegrees * M_PI / 180.0, el = elevationDegrees * M_PI / 180.0;
    return {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
}

TestAudio slatedTake(const std::array<int, 4>& order)
{
    constexpr double rate = 48000.0;
    const double axes[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    const auto gainsFrom = [&](const std::array<double, 3>& source)
    {
        std::array<double, 4> gains{};
        // A cardioid gives 1 for sound straight ahead and 0 from behind; dividing by sqrt(3)
        // normalises the axis. A front source gives capsules 0 and 1 about 0.789, and 2 and 3
        // about 0.211.
        for (size_t k = 0; k < 4; ++k)
            gains[k] = 0.5 + 0.5 *
                                 (axes[k][0] * source[0] + axes[k][1] * source[1] + axes[k][2] * source[2]) /
                                 std::sqrt(3.0);
        return gains;
    };
    const auto front = gainsFrom(unitVector(0.0, 0.0)), left = gainsFrom(unitVector(90.0, 0.0));

    TestAudio audio;
    audio.sampleRate = rate;
    audio.channels.assign(4, std::vector<double>((size_t)(8 * rate), 0.0));
    juce::Random random(7);
    for (size_t s = 0; s < audio.channels[0].size(); ++s)
    {
        const double t = (double)s / rate;
        // Drawn for every sample, even between bursts, so moving a burst window leaves the rest of
        // the random sequence unchanged.
        const double burst = 0.3 * (2.0 * random.nextDouble() - 1.0);
        std::array<double, 4> capsules{};
        for (size_t k = 0; k < 4; ++k)
            capsules[k] = 0.003 * (2.0 * random.nextDouble() - 1.0);
        if (t >= 0.2 && t < 1.7)
            for (size_t k = 0; k < 4; ++k)
                capsules[k] += front[k] * burst;
        else if (t >= 2.2 && t < 3.7)
            for (size_t k = 0; k < 4; ++k)
                capsules[k] += left[k] * burst;
        for (size_t i = 0; i < 4; ++i)
            audio.channels[i][s] = (double)(float)capsules[(size_t)order[i]];
    }
    return audio;
}
