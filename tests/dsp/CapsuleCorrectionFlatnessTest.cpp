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
constexpr double bandLimit = 10000.0;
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

// Up to 10 kHz, or up to Nyquist where that is lower.
double bandTop(int rate)
{
    return std::min(bandLimit, rate / 2.0);
}

struct Deviations
{
    double w = 0.0; // worst |deviation| in dB over the band from the value at DC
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
    for (double frequency = 0.0; frequency <= bandTop(rate); frequency += frequencyStep)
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

// The bounds come from the five reference designs (44.1, 48, 88.2, 96 and 192 kHz). Over the
// diffuse field they leave at worst 1.47 dB on W (48 kHz) and 3.32 dB on X, Y, Z (44.1 kHz), a third
// and 71 % of what the plain gains leave. Every table must do as well on both counts: within 1.5 and
// 3.35 dB, and within half and three quarters of the plain figure, which matters at the low rates,
// where the band ends at Nyquist and the plain gains are already closer. A table designed for
// another rate fails: the 192 kHz tables at 176.4 kHz leave W 1.62 dB and X, Y, Z 4.67 dB, at
// 384 kHz W 2.76 dB; the 44.1 kHz tables at 8 kHz 26 dB.
TEST(CapsuleCorrectionFlatness, EveryTableFlattensTheArraysResponseOverItsBand)
{
    const auto sphere = sphereDirections(240);
    const std::vector<Vec3> front = {{1.0, 0.0, 0.0}};

    std::printf("worst deviation, diffuse field (plain gains -> correction) and from the front\n"
                "  rate Hz |   band Hz | W dB         | XYZ dB       | front W dB   | front X dB\n");
    for (int rate : {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000,
                     352800, 384000})
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const auto plain = worstDeviations(rate, false, sphere);
        const auto corrected = worstDeviations(rate, true, sphere);
        const auto plainFront = worstDeviations(rate, false, front);
        const auto correctedFront = worstDeviations(rate, true, front);
        std::printf("%9d | 0-%6.0f | %.2f -> %.2f | %.2f -> %.2f | %.2f -> %.2f | %.2f -> %.2f\n", rate,
                    std::floor(bandTop(rate) / frequencyStep) * frequencyStep, plain.w, corrected.w,
                    plain.xyz, corrected.xyz, plainFront.w, correctedFront.w, plainFront.xyz,
                    correctedFront.xyz);

        EXPECT_LE(corrected.w, std::min(1.5, 0.5 * plain.w));
        EXPECT_LE(corrected.xyz, std::min(3.35, 0.75 * plain.xyz));
        EXPECT_LT(correctedFront.w, plainFront.w);
        EXPECT_LT(correctedFront.xyz, plainFront.xyz);
    }
}
