#include "dsp/PhaseDifferencePrototype.h"
#include "dsp/UhjEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double pi = 3.141592653589793;

// A chain's impulse response, long enough that its tail is far below double precision: the slowest
// section (about 10 Hz at 384 kHz) decays by 1/e in about 6000 samples.
std::vector<double> impulseResponse(const std::vector<double>& coefficients)
{
    kalto::AllPassChain chain;
    chain.setCoefficients(coefficients);
    std::vector<double> impulse(1 << 18, 0.0);
    impulse[0] = 1.0;
    chain.process(impulse.data(), (int)impulse.size());
    return impulse;
}

// The frequency response at one frequency: the impulse response's Fourier sum.
Complex responseAt(const std::vector<double>& impulse, double frequency, double sampleRate)
{
    const Complex turn = std::polar(1.0, -2.0 * pi * frequency / sampleRate);
    Complex phasor = 1.0, sum = 0.0;
    for (const double h : impulse)
    {
        sum += h * phasor;
        phasor *= turn;
    }
    return sum;
}

// Amplitude and phase of a steady sine at a frequency, projected over whole cycles.
Complex phasorOf(const std::vector<double>& signal, size_t start, double frequency, double sampleRate,
                 int cycles)
{
    const auto length = (size_t)std::lround(cycles * sampleRate / frequency);
    Complex sum = 0.0;
    for (size_t n = 0; n < length; ++n)
        sum += signal[start + n] * std::polar(1.0, -2.0 * pi * frequency * (double)(start + n) / sampleRate);
    return 2.0 * sum / (double)length;
}
} // namespace

// The quadrature chain must lead the reference chain by 90 degrees across the band at every rate,
// measured from the filters themselves.
TEST(UhjEncoder, ChainsDifferByNinetyDegreesAcrossTheBand)
{
    double worstAt48k = 0.0;
    for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        std::vector<double> reference, quadrature;
        kalto::UhjEncoder::designNetwork(rate, reference, quadrature);
        ASSERT_EQ(reference.size(), quadrature.size());
        const auto referenceImpulse = impulseResponse(reference);
        const auto quadratureImpulse = impulseResponse(quadrature);

        const double low = kalto::UhjEncoder::lowestHz, high = kalto::UhjEncoder::highestHz(rate);
        double worst = 0.0;
        for (int k = 0; k <= 60; ++k)
        {
            const double f = low * std::pow(high / low, k / 60.0);
            const Complex a = responseAt(referenceImpulse, f, rate),
                          b = responseAt(quadratureImpulse, f, rate);
            EXPECT_NEAR(std::abs(a), 1.0, 1e-9) << rate << " Hz rate, " << f << " Hz";
            EXPECT_NEAR(std::abs(b), 1.0, 1e-9) << rate << " Hz rate, " << f << " Hz";
            const double lead = std::arg(b / a) * 180.0 / pi;
            worst = std::max(worst, std::abs(lead - 90.0));
        }
        EXPECT_LE(worst, kalto::phase_difference_prototype::worstErrorDegrees + 1e-6) << rate;
        EXPECT_LE(worst, 1.0) << rate;
        if (rate == 48000.0)
            worstAt48k = worst;
    }
    RecordProperty("worstPhaseErrorDegreesAt48k", std::to_string(worstAt48k));
    std::printf("worst phase error, 40 Hz to 16 kHz at 48 kHz: %.4f degrees\n", worstAt48k);
}

// Plane waves of a 1 kHz tone from known horizontal directions, in FuMa B-format (W = s/sqrt2,
// X = s cos az, Y = s sin az): each output's level and the phase between them follow the encoding
// equations with j a 90-degree lead. The network's phase error (up to 0.18 degrees) moves the levels
// by up to about 0.01 dB.
TEST(UhjEncoder, PlaneWavesGiveTheLevelsAndPhasesOfTheEquations)
{
    const double rate = 48000.0, frequency = 1000.0;
    const int frames = 48000;

    for (const double azimuth : {0.0, 90.0, -90.0, 45.0, 180.0})
    {
        const double az = azimuth * pi / 180.0;
        std::vector<double> w(frames), x(frames), y(frames), left(frames), right(frames);
        for (int n = 0; n < frames; ++n)
        {
            const double s = std::sin(2.0 * pi * frequency * n / rate);
            w[(size_t)n] = s / std::sqrt(2.0);
            x[(size_t)n] = s * std::cos(az);
            y[(size_t)n] = s * std::sin(az);
        }
        kalto::UhjEncoder encoder;
        encoder.prepare(rate, 512);
        encoder.process(w.data(), x.data(), y.data(), left.data(), right.data(), frames);

        const Complex j(0.0, 1.0);
        const double W = 1.0 / std::sqrt(2.0), X = std::cos(az), Y = std::sin(az);
        const Complex S = 0.9397 * W + 0.1856 * X;
        const Complex D = j * (-0.3420 * W + 0.5099 * X) + 0.6555 * Y;
        const Complex expectedLeft = 0.5 * (S + D), expectedRight = 0.5 * (S - D);

        const Complex measuredLeft = phasorOf(left, 24000, frequency, rate, 20);
        const Complex measuredRight = phasorOf(right, 24000, frequency, rate, 20);
        const auto db = [](double v) { return 20.0 * std::log10(v); };
        EXPECT_NEAR(db(std::abs(measuredLeft)), db(std::abs(expectedLeft)), 0.03) << azimuth;
        EXPECT_NEAR(db(std::abs(measuredRight)), db(std::abs(expectedRight)), 0.03) << azimuth;
        const double expectedPhase = std::arg(expectedLeft / expectedRight) * 180.0 / pi;
        const double measuredPhase = std::arg(measuredLeft / measuredRight) * 180.0 / pi;
        EXPECT_NEAR(std::remainder(measuredPhase - expectedPhase, 360.0), 0.0, 0.5) << azimuth;

        if (azimuth == 0.0 || azimuth == 180.0)
        {
            EXPECT_NEAR(db(std::abs(measuredLeft)), db(std::abs(measuredRight)), 0.03) << azimuth;
        }
        if (azimuth == 90.0)
        {
            // 14.88 dB from the equations: L >> R
            EXPECT_NEAR(db(std::abs(measuredLeft) / std::abs(measuredRight)), 14.88, 0.05);
        }
    }
}

// The chains keep their state across blocks of any length, and the outputs may overwrite the inputs
// (the converter encodes into the channels that held W and X).
TEST(UhjEncoder, BlockSplitsAndInPlaceProcessingGiveTheSameOutput)
{
    const int frames = 3000;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> w(frames), x(frames), y(frames);
    for (int n = 0; n < frames; ++n)
        w[(size_t)n] = noise(rng), x[(size_t)n] = noise(rng), y[(size_t)n] = noise(rng);

    kalto::UhjEncoder whole;
    whole.prepare(48000.0, frames);
    std::vector<double> left(frames), right(frames);
    whole.process(w.data(), x.data(), y.data(), left.data(), right.data(), frames);

    kalto::UhjEncoder split;
    split.prepare(48000.0, 100); // blocks longer than prepared are taken in parts
    auto w2 = w, x2 = x;
    for (int start = 0, n = 1; start < frames; start += n, n = n * 3 + 1)
    {
        n = std::min(n, frames - start);
        split.process(w2.data() + start, x2.data() + start, y.data() + start, w2.data() + start,
                      x2.data() + start, n);
    }
    for (int n = 0; n < frames; ++n)
    {
        ASSERT_EQ(w2[(size_t)n], left[(size_t)n]) << n;
        ASSERT_EQ(x2[(size_t)n], right[(size_t)n]) << n;
    }

    // After reset the encoder starts from silence again.
    whole.reset();
    std::vector<double> again(frames), againRight(frames);
    whole.process(w.data(), x.data(), y.data(), again.data(), againRight.data(), frames);
    EXPECT_EQ(again, left);
}
