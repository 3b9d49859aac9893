// The signal path driven on its own, as the converter and the benchmark drive it: no processor,
// no parameters, no host.

#include "dsp/ABConversionChain.h"
#include "support/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
using Chain = kalto::ABConversionChain;
using Vec3 = std::array<double, 3>;

constexpr double sampleRate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

// Unit vectors (X front, Y left, Z up) of the four capsules in input order: front-left-up,
// front-right-down, back-left-down, back-right-up.
const std::array<Vec3, 4> capsuleAxes = []
{
    const double k = 1.0 / std::sqrt(3.0);
    return std::array<Vec3, 4>{{{k, k, k}, {k, -k, -k}, {-k, k, -k}, {-k, -k, k}}};
}();

Vec3 direction(double azimuthDegrees, double elevationDegrees)
{
    const double az = azimuthDegrees * pi / 180.0, el = elevationDegrees * pi / 180.0;
    return {std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el)};
}

// A steady plane wave from `source` as four ideal cardioid capsules pick it up: 0.5 + 0.5 cos of
// the angle between the capsule's axis and the source.
juce::AudioBuffer<double> planeWave(const Vec3& source, int numSamples)
{
    juce::AudioBuffer<double> capsules(4, numSamples);
    for (int ch = 0; ch < 4; ++ch)
    {
        const auto& n = capsuleAxes[(size_t)ch];
        const double gain = 0.5 + 0.5 * (n[0] * source[0] + n[1] * source[1] + n[2] * source[2]);
        for (int i = 0; i < numSamples; ++i)
            capsules.setSample(ch, i, gain);
    }
    return capsules;
}

std::unique_ptr<Chain> prepared(const Chain::Settings& settings, int blockLength = 512)
{
    return testsupport::makePreparedChain(settings, sampleRate, blockLength);
}

void expectSameSamples(const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b)
{
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << "channel " << ch << ", sample " << i;
}
} // namespace

// The defining property of the conversion: a plane wave picked up by the tetrahedral capsules comes
// out as the first-order encoding of its direction, after the mounting and the rotation. In FuMa
// X, Y, Z are sqrt(2) W times the direction's components; in ambiX (W, Y, Z, X order) W carries the
// full level and Y, Z, X are W times the components. W does not depend on the direction.
TEST(ABConversionChain, APlaneWaveComesOutEncodedFromItsDirection)
{
    using O = Chain::Orientation;
    using F = Chain::OutputFormat;
    struct Case
    {
        const char* what;
        Vec3 source;
        Chain::Settings settings;
        Vec3 expected; // the direction the B-format should show
        double tolerance;
    };
    const auto front = direction(0, 0), left = direction(90, 0), up = direction(0, 90);
    const auto oblique = direction(-130, 25);
    auto settings = [](O o, float rotation, F f, bool coincidence = false)
    {
        Chain::Settings s;
        s.orientation = o;
        s.rotationDegrees = rotation;
        s.outputFormat = f;
        s.coincidence = coincidence;
        return s;
    };
    // The correction filters' gain at 0 Hz matches the plain gains to within about 0.05 %.
    const Case cases[] = {
        {"front, FuMa", front, settings(O::upright, 0, F::fuma), front, 1e-12},
        {"left, FuMa", left, settings(O::upright, 0, F::fuma), left, 1e-12},
        {"up, ambiX", up, settings(O::upright, 0, F::ambix), up, 1e-12},
        {"oblique, ambiX", oblique, settings(O::upright, 0, F::ambix), oblique, 1e-12},
        {"upside down",
         oblique,
         settings(O::upsideDown, 0, F::fuma),
         {oblique[0], -oblique[1], -oblique[2]},
         1e-12},
        {"endfire: the top axis points to the front", up, settings(O::endfire, 0, F::fuma), front, 1e-12},
        {"endfire, oblique",
         oblique,
         settings(O::endfire, 0, F::ambix),
         {oblique[2], -oblique[1], oblique[0]},
         1e-12},
        {"a quarter turn left takes the front to the left", front, settings(O::upright, 90, F::ambix), left,
         1e-7},
        {"a turn of 130 takes the source at -130 to the front", oblique, settings(O::upright, 130, F::fuma),
         direction(0, 25), 1e-6},
        {"with capsule correction", oblique, settings(O::upright, 0, F::ambix, true), oblique, 2e-3},
    };

    double fumaW = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto chain = prepared(c.settings);
        auto block = planeWave(c.source, 512);
        chain->process(block);

        // Past the correction filters' 64 taps the output is steady.
        const int last = block.getNumSamples() - 1;
        const bool ambix = c.settings.outputFormat == F::ambix;
        const double w = block.getSample(0, last);
        const Vec3 xyz =
            ambix ? Vec3{block.getSample(3, last), block.getSample(1, last), block.getSample(2, last)}
                  : Vec3{block.getSample(1, last), block.getSample(2, last), block.getSample(3, last)};
        const double scale = ambix ? w : w * std::sqrt(2.0);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(xyz[k] / scale, c.expected[k], c.tolerance) << "axis " << k;

        const double plainW = ambix ? w / std::sqrt(2.0) : w;
        if (fumaW == 0.0)
            fumaW = plainW;
        EXPECT_NEAR(plainW / fumaW, 1.0, c.tolerance);
    }
}

// Settings made before the first prepare hold from the first sample; after it every change ramps
// over 0.2 s (the rotation over 0.5 s), then holds.
TEST(ABConversionChain, SettingsHoldAtOnceBeforePrepareAndRampAfterIt)
{
    Chain::Settings fuma;
    fuma.outputFormat = Chain::OutputFormat::fuma;
    fuma.coincidence = false;
    auto chain = prepared(fuma);

    const int fadeSamples = (int)std::floor(0.2 * sampleRate);
    auto steady = planeWave(direction(0, 0), fadeSamples + 512);
    auto block = steady;
    chain->process(block);
    const double fumaW = block.getSample(0, 0);
    EXPECT_EQ(block.getSample(0, block.getNumSamples() - 1), fumaW);

    chain->setOutputFormat(Chain::OutputFormat::ambix);
    block = steady;
    chain->process(block);
    EXPECT_GT(block.getSample(0, 0), fumaW);
    EXPECT_LT(block.getSample(0, fadeSamples - 2), fumaW * std::sqrt(2.0) * (1.0 - 1e-9));
    EXPECT_NEAR(block.getSample(0, fadeSamples), fumaW * std::sqrt(2.0), 1e-15);
    EXPECT_EQ(block.getSample(0, fadeSamples + 100), block.getSample(0, fadeSamples));
    EXPECT_FALSE(chain->getOutputFormatMatrix().isRamping());

    chain->setRotation(90.0f);
    EXPECT_TRUE(chain->getRotationCos().isRamping());
    for (int i = 0; i < 3; ++i)
    {
        block = steady;
        chain->process(block);
    }
    // 3 x 10112 samples > 0.5 s: a front source now shows on the left.
    const int last = block.getNumSamples() - 1;
    EXPECT_NEAR(block.getSample(1, last) / block.getSample(0, last), 1.0, 1e-7);
}

// Whatever the block lengths, the output is the same stream; a single-precision block gives the
// double result rounded; a listener sees every part in order, none longer than the prepared length.
TEST(ABConversionChain, AnyBlockLengthGivesTheSameStreamInParts)
{
    Chain::Settings everything;
    everything.lowCut = true;
    everything.rotationDegrees = 37.0f;
    const auto input = testsupport::noise<double>(5000, 3);

    auto reference = input;
    {
        auto chain = prepared(everything, 256);
        for (int start = 0; start < reference.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<double> part(reference.getArrayOfWritePointers(), 4, start,
                                           juce::jmin(256, reference.getNumSamples() - start));
            chain->process(part);
        }
    }

    struct Parts : Chain::PartListener
    {
        std::vector<int> lengths;
        double firstInput = 0.0;
        void chainInput(const juce::AudioBuffer<double>& part) noexcept override
        {
            if (lengths.empty() && part.getNumSamples() > 0)
                firstInput = part.getSample(0, 0);
            lengths.push_back(part.getNumSamples());
        }
        void chainOutput(const juce::AudioBuffer<double>&) noexcept override {}
    };

    auto chain = prepared(everything, 256);
    auto whole = input;
    Parts parts;
    chain->process(whole, &parts);
    expectSameSamples(whole, reference);
    EXPECT_EQ(parts.lengths.size(), 20u);
    EXPECT_EQ(parts.lengths.back(), 5000 - 19 * 256);
    EXPECT_EQ(parts.firstInput, input.getSample(0, 0));

    // An empty block still reaches the listener, once, in both precisions.
    for (auto precision : {0, 1})
    {
        Parts empty;
        juce::AudioBuffer<double> none(4, 0);
        juce::AudioBuffer<float> noneFloat(4, 0);
        precision == 0 ? chain->process(none, &empty) : chain->process(noneFloat, &empty);
        EXPECT_EQ(empty.lengths, std::vector<int>{0});
    }

    auto singleChain = prepared(everything, 256);
    juce::AudioBuffer<float> single(4, input.getNumSamples());
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            single.setSample(ch, i, (float)input.getSample(ch, i));
    auto widened = input;
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            widened.setSample(ch, i, (double)single.getSample(ch, i));
    auto doubleChain = prepared(everything, 256);
    singleChain->process(single);
    doubleChain->process(widened);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(single.getSample(ch, i), (float)widened.getSample(ch, i)) << ch << ", " << i;
}

// The two halves share no state: run maximally out of step (every part's first half before any
// second half), they give exactly what process() gives, also while every ramp is moving.
struct HalvesCase
{
    const char* name;
    Chain::Settings before, after; // prepared with `before`, then changed to `after`
};

void PrintTo(const HalvesCase& c, std::ostream* os)
{
    *os << c.name;
}

class ABConversionChainHalves : public testing::TestWithParam<HalvesCase>
{
};

TEST_P(ABConversionChainHalves, OutOfStepHalvesGiveWhatProcessGives)
{
    const auto& c = GetParam();
    constexpr int partLength = 256;
    // Longer than the 0.2 s fades, so ramps end midway.
    const auto input = testsupport::noise<double>(12000, 11);

    const auto run = [&](bool inHalves)
    {
        auto chain = prepared(c.before, partLength);
        chain->setSettings(c.after);
        auto output = input;
        std::vector<juce::AudioBuffer<double>> parts;
        for (int start = 0; start < output.getNumSamples(); start += partLength)
            parts.emplace_back(output.getArrayOfWritePointers(), 4, start,
                               juce::jmin(partLength, output.getNumSamples() - start));
        if (inHalves)
        {
            for (auto& part : parts)
                chain->processFirstHalf(part);
            for (auto& part : parts)
                chain->processSecondHalf(part);
        }
        else
        {
            for (auto& part : parts)
                chain->process(part);
        }
        return output;
    };

    expectSameSamples(run(true), run(false));
}

Chain::Settings settingsOf(bool lowCut, bool coincidence, float rotation, Chain::Orientation orientation,
                           Chain::OutputFormat format)
{
    Chain::Settings s;
    s.lowCut = lowCut;
    s.coincidence = coincidence;
    s.rotationDegrees = rotation;
    s.orientation = orientation;
    s.outputFormat = format;
    return s;
}

const auto defaults = Chain::Settings();
const auto everythingChanged =
    settingsOf(true, false, -120.0f, Chain::Orientation::endfire, Chain::OutputFormat::ambix);

INSTANTIATE_TEST_SUITE_P(Cases, ABConversionChainHalves,
                         testing::Values(HalvesCase{"Settled", defaults, defaults},
                                         HalvesCase{"EveryRampRunning", defaults, everythingChanged},
                                         HalvesCase{"CorrectionFadingIn", everythingChanged, defaults}),
                         [](const auto& info) { return std::string(info.param.name); });

// reset forgets every history, so the same input then gives what a fresh chain gives.
TEST(ABConversionChain, ResetForgetsTheHistoryAndEndsTheRamps)
{
    Chain::Settings everything;
    everything.lowCut = true;
    everything.rotationDegrees = -75.0f;
    const auto input = testsupport::noise<double>(3000, 8);

    auto fresh = input;
    prepared(everything)->process(fresh);

    auto chain = prepared(Chain::Settings());
    auto warmUp = testsupport::noise<double>(3000, 9);
    chain->process(warmUp);
    chain->setSettings(everything);
    juce::AudioBuffer<float> bypassed(4, 40);
    bypassed.clear();
    bypassed.setSample(0, 39, 1.0f);
    chain->processBypassed(bypassed);

    chain->reset();
    auto again = input;
    chain->process(again);
    expectSameSamples(again, fresh);

    bypassed.clear();
    chain->processBypassed(bypassed);
    EXPECT_EQ(bypassed.getMagnitude(0, 40), 0.0f);
}
