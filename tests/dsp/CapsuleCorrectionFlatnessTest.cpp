// Plane waves from all around reach a tetrahedral array of cardioid capsules 12.5 mm from its centre
// (the radius the correction tables were designed for). The sum-and-difference signals are compared
// with those of a coincident array, with the correction tables and with the plain "off" gains.

#include "dsp/ABConversionChain.h"
#include "dsp/CorrectionFilterTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace
{
using Complex = std::complex<double>;
using Vec3 = std::array<double, 3>;

constexpr double pi = 3.141592653589793;
constexpr double radius = 0.0125;
constexpr double speedOfSound = 343.0;
constexpr double wDcGain = kalto::ABConversionChain::wDcGain;
constexpr double xyzDcFactor = kalto::ABConversionChain::xyzDcFactor;
constexpr double highestFrequency = 10000.0;
constexpr double frequencyStep = 50.0;

// Capsules a to d face front-left-up, front-right-down, back-left-down, back-right-up (X front, Y
// left, Z up). Each row: the capsule's signs in W', X', Y', Z'.
const double invSqrt3 = 1.0 / std::sqrt(3.0);
const std::array<Vec3, 4> capsuleAxes = {{{invSqrt3, invSqrt3, invSqrt3},
                                          {invSqrt3, -invSqrt3, -invSqrt3},
                                          {-invSqrt3, invSqrt3, -invSqrt3},
                                          {-invSqrt3, -invSqrt3, invSqrt3}}};
constexpr double sumAndDifference[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, -1}, {1, -1, -1, 1}};

double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Evenly spread over the sphere (a Fibonacci lattice).
std::vector<Vec3> sphereDirections(int count)
{
    std::vector<Vec3> directions;
    const double goldenAngle = pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / count;
        const double ring = std::sqrt(1.0 - z * z);
        directions.push_back({ring * std::cos(goldenAngle * i), ring * std::sin(goldenAngle * i), z});
    }
    return directions;
}

// W', X', Y', Z' for a unit plane wave from `direction`. A capsule at r·n hears the wave r(n·u)/c
// before the centre does.
std::array<Complex, 4> rawBFormat(const Vec3& direction, double frequency)
{
    const double waveNumber = 2.0 * pi * frequency / speedOfSound;
    std::array<Complex, 4> out{};
    for (int capsule = 0; capsule < 4; ++capsule)
    {
        const double cosine = dot(capsuleAxes[capsule], direction);
        const Complex signal = (0.5 + 0.5 * cosine) * std::polar(1.0, waveNumber * radius * cosine);
        for (int channel = 0; channel < 4; ++channel)
            out[channel] += sumAndDifference[channel][capsule] * signal;
    }
    return out;
}

Complex firResponse(const std::vector<double>& taps, double frequency, double rate)
{
    Complex sum = 0.0;
    for (size_t k = 0; k < taps.size(); ++k)
        sum += taps[k] * std::polar(1.0, -2.0 * pi * frequency * static_cast<double>(k) / rate);
    return sum;
}

struct Deviations
{
    double w = 0.0; // worst |deviation| in dB up to 10 kHz from the value at DC
    double xyz = 0.0;
};

// The power of the corrected W (and of X, Y, Z together), summed over the given directions, relative
// to that of the coincident array, whose signals are the raw ones at DC (W' = 2, X' = (2/√3)·u_x and
// so on). Over the whole sphere this is the diffuse-field response; for a wave from straight ahead,
// Y and Z are 0 and only X counts.
Deviations worstDeviations(int rate, bool corrected, const std::vector<Vec3>& directions)
{
    const auto& wTaps = *kalto::correctionTableW(rate);
    const auto& xyzTaps = *kalto::correctionTableXYZ(rate);
    Deviations worst;
    double wAtDc = 0.0, xyzAtDc = 0.0;
    for (double frequency = 0.0; frequency <= highestFrequency; frequency += frequencyStep)
    {
        const Complex wGain = corrected ? firResponse(wTaps, frequency, rate) : Complex(wDcGain);
        const Complex xyzGain =
            corrected ? firResponse(xyzTaps, frequency, rate) : Complex(wDcGain * xyzDcFactor);
        double wPower = 0.0, xyzPower = 0.0, wIdeal = 0.0, xyzIdeal = 0.0;
        for (const auto& direction : directions)
        {
            const auto raw = rawBFormat(direction, frequency);
            const auto coincident = rawBFormat(direction, 0.0);
            wPower += std::norm(wGain * raw[0]);
            wIdeal += std::norm(coincident[0]);
            for (int channel = 1; channel < 4; ++channel)
            {
                xyzPower += std::norm(xyzGain * raw[channel]);
                xyzIdeal += std::norm(coincident[channel]);
            }
        }
        const double wRatio = wPower / wIdeal, xyzRatio = xyzPower / xyzIdeal;
        if (frequency == 0.0)
        {
            wAtDc = wRatio;
            xyzAtDc = xyzRatio;
        }
        worst.w = std::max(worst.w, std::abs(10.0 * std::log10(wRatio / wAtDc)));
        worst.xyz = std::max(worst.xyz, std::abs(10.0 * std::log10(xyzRatio / xyzAtDc)));
    }
    return worst;
}
} // namespace

TEST(CapsuleCorrectionFlatness, TheTablesFlattenTheArraysResponseUpTo10kHz)
{
    const auto sphere = sphereDirections(240);
    const std::vector<Vec3> front = {{1.0, 0.0, 0.0}};

    for (int rate : {44100, 48000, 88200, 96000, 192000})
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const auto plain = worstDeviations(rate, false, sphere);
        const auto corrected = worstDeviations(rate, true, sphere);
        const auto plainFront = worstDeviations(rate, false, front);
        const auto correctedFront = worstDeviations(rate, true, front);
        std::printf("%6d Hz, worst deviation up to 10 kHz (plain gains -> correction):"
                    " diffuse W %.2f -> %.2f dB, XYZ %.2f -> %.2f dB;"
                    " from the front W %.2f -> %.2f dB, X %.2f -> %.2f dB\n",
                    rate, plain.w, corrected.w, plain.xyz, corrected.xyz, plainFront.w, correctedFront.w,
                    plainFront.xyz, correctedFront.xyz);

        EXPECT_LT(corrected.w, plain.w - 1.0);
        EXPECT_LT(corrected.xyz, plain.xyz - 1.0);
        EXPECT_LT(correctedFront.w, plainFront.w);
        EXPECT_LT(correctedFront.xyz, plainFront.xyz);
    }
}
