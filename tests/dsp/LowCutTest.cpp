#include "support/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>

using namespace testsupport;

namespace
{
constexpr double pi = 3.141592653589793;

// The cascade of two identical sections, evaluated on the unit circle.
template <typename Coefficient>
double cascadeGainDb(const Coefficient* c, double frequency, double sampleRate)
{
    const auto z1 = std::polar(1.0, -2.0 * pi * frequency / sampleRate);
    const auto z2 = z1 * z1;
    const auto h = ((double)c[0] + (double)c[1] * z1 + (double)c[2] * z2) /
                   (1.0 + (double)c[3] * z1 + (double)c[4] * z2);
    return 20.0 * std::log10(std::norm(h));
}

// Amplitude of the component at `frequency` over a window of whole periods.
double amplitudeAt(const double* x, int n, double frequency, double sampleRate, int startIndex)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double phase = 2.0 * pi * frequency * (double)(startIndex + i) / sampleRate;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / n;
}
} // namespace

TEST(LowCut, DesignAt48kHzAndLoadedIntoEverySection)
{
    const auto c = kalto::ABConversionChain::designLowCut(48000.0);
    EXPECT_EQ(c[0], 0.9985016584396362f);
    EXPECT_EQ(c[1], -1.9970033168792725f);
    EXPECT_EQ(c[2], 0.9985016584396362f);
    EXPECT_EQ(c[3], -1.997001051902771f);
    EXPECT_EQ(c[4], 0.9970055222511292f);

    auto chain = makePreparedChain({});
    for (const auto& section : chain->getLowCutStage1())
    {
        EXPECT_TRUE(section.isActive());
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(section.getCoefficients()[k], c[(size_t)k]);
    }
}

// The analytic response of the designed sections and the response measured through the
// chain with the switch on: a sine on one capsule reaches W through the "off" gain only.
TEST(LowCut, CascadeResponseAt48kHz)
{
    const double fs = 48000.0;
    const auto c = kalto::ABConversionChain::designLowCut(fs);

    struct Point
    {
        double frequency, expectedDb, tolerance;
    };
    for (const Point point : {Point{16.2, -6.02, 0.005}, Point{20.0, -3.1, 0.05}, Point{10.0, -17.9, 0.05},
                              Point{50.0, -0.1, 0.05}})
    {
        SCOPED_TRACE(point.frequency);
        const double analytic = cascadeGainDb(c.data(), point.frequency, fs);
        EXPECT_NEAR(analytic, point.expectedDb, point.tolerance);

        auto settings = plainFuMa(false);
        settings.lowCut = true;
        auto chain = makePreparedChain(settings);
        // 2 s to settle, then 5 s: a whole number of periods at each of the test frequencies.
        const int settle = 96000, window = 240000;
        juce::AudioBuffer<double> signal(4, settle + window);
        signal.clear();
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample(0, i, std::sin(2.0 * pi * point.frequency * i / fs));

        const auto out = processStream(*chain, signal, {512});
        const double amplitude =
            amplitudeAt(out.getReadPointer(0, settle), window, point.frequency, fs, settle) /
            kalto::ABConversionChain::wDcGain;
        const double measured = 20.0 * std::log10(amplitude);
        EXPECT_NEAR(measured, analytic, 0.01);
        std::printf("low-cut %.1f Hz: analytic %.4f dB, measured %.4f dB\n", point.frequency, analytic,
                    measured);
    }
}

// The design at every table rate, from its response on the unit circle: 6 dB down at 16.2 Hz, no
// boost anywhere, 24 dB per octave below the corner, transparent at 1 kHz, and stable. Up to 192 kHz
// the coefficients are rounded to single precision (6.12 dB down at 192 kHz); above it that rounding
// would move the corner to 6.8 and 7.9 dB down and lift the bass by up to 1.6 dB near 33 Hz, so
// those rates keep the double-precision design.
TEST(LowCut, DesignCutsAt16HzWithoutBoostAtEveryTableRate)
{
    for (int rate : {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000,
                     352800, 384000})
    {
        SCOPED_TRACE(rate);
        const auto c = kalto::ABConversionChain::designLowCut(rate);
        const double a1 = c[3], a2 = c[4];
        // Both poles inside the unit circle (the stability triangle of a second-order section).
        EXPECT_LT(a2, 1.0);
        EXPECT_LT(std::abs(a1), 1.0 + a2);

        const double atCorner = cascadeGainDb(c.data(), 16.2, rate);
        EXPECT_NEAR(atCorner, -6.02, 0.15);
        EXPECT_NEAR(cascadeGainDb(c.data(), 1000.0, rate), 0.0, 0.01);
        EXPECT_NEAR(cascadeGainDb(c.data(), 4.0, rate) - cascadeGainDb(c.data(), 2.0, rate), 24.0, 0.5);

        // From 1 Hz to just below Nyquist in steps of a hundredth of an octave.
        double highest = -1000.0, highestAt = 0.0;
        for (double f = 1.0; f < 0.499 * rate; f *= std::exp2(0.01))
            if (const double g = cascadeGainDb(c.data(), f, rate); g > highest)
                highest = g, highestAt = f;
        EXPECT_LT(highest, 0.1) << "at " << highestAt << " Hz";
        std::printf("low-cut at %d Hz: %.2f dB at 16.2 Hz, highest %.3f dB at %.1f Hz\n", rate, atCorner,
                    highest, highestAt);
    }
}
