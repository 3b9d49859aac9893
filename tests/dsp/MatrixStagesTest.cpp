/*
 * Tests the chain's orientation, rotation and output-format stages by feeding the same noise to a
 * chain with the stage in use and to a plain one. The plain output supplies W, X, Y and Z, the
 * expected matrix is applied to it, and the results are compared, mostly for exact equality.
 * Settings given to makePreparedChain hold from the first sample, whereas a setter called
 * afterwards starts a ramp, which the later tests follow or wait out.
 */
#include "support/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace testsupport;

namespace
{
// The chain without the orientation, rotation and output stages (FuMa, Upright, 0 degrees), and
// with the capsule correction off, so it holds no state.
juce::AudioBuffer<double> reference(const juce::AudioBuffer<double>& input)
{
    auto chain = makePreparedChain(plainFuMa(false));
    return processStream(*chain, input, {512});
}

// Stays in single precision throughout, because the tests expect the resulting sine and cosine to
// match the chain's exactly; a double-precision angle could change their last bits.
float rotationAngle(float degrees)
{
    return (degrees / 180.0f) * juce::MathConstants<float>::pi;
}

Settings plainFuMaRotatedBy(float degrees)
{
    auto settings = plainFuMa(false);
    settings.rotationDegrees = degrees;
    return settings;
}
} // namespace

TEST(MatrixStages, OrientationAndOutputFormatTables)
{
    using Row = std::function<double(const double* wxyz)>;
    struct Case
    {
        const char* name;
        kalto::Orientation orientation;
        kalto::BFormatConvention outputFormat;
        // One function per output channel, given the plain chain's W, X, Y and Z as elements 0 to
        // 3.
        Row rows[4];
    };
    // The last case shows the order of the stages. Endfire turns W, X, Y, Z into W, Z, -Y, X;
    // ambiX then scales W by the square root of 2 and puts Y, Z, X after it, which gives -Y, X, Z
    // in terms of the plain signals.
    const Case cases[] = {
        {"ambiX",
         kalto::Orientation::upright,
         kalto::BFormatConvention::ambix,
         {[](auto v) { return v[0] * juce::MathConstants<double>::sqrt2; }, [](auto v) { return v[2]; },
          [](auto v) { return v[3]; }, [](auto v) { return v[1]; }}},
        {"UpsideDown",
         kalto::Orientation::upsideDown,
         kalto::BFormatConvention::fuma,
         {[](auto v) { return v[0]; }, [](auto v) { return v[1]; }, [](auto v) { return -v[2]; },
          [](auto v) { return -v[3]; }}},
        {"Endfire",
         kalto::Orientation::endfire,
         kalto::BFormatConvention::fuma,
         {[](auto v) { return v[0]; }, [](auto v) { return v[3]; }, [](auto v) { return -v[2]; },
          [](auto v) { return v[1]; }}},
        {"Endfire, ambiX",
         kalto::Orientation::endfire,
         kalto::BFormatConvention::ambix,
         {[](auto v) { return v[0] * juce::MathConstants<double>::sqrt2; }, [](auto v) { return -v[2]; },
          [](auto v) { return v[1]; }, [](auto v) { return v[3]; }}},
    };

    const auto input = noise<double>(1024, 31);
    const auto plain = reference(input);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto settings = plainFuMa(false);
        settings.orientation = c.orientation;
        settings.outputFormat = c.outputFormat;
        auto chain = makePreparedChain(settings);
        const auto out = processStream(*chain, input, {512});
        // Mismatches are counted so that a failure reports one number instead of a message for
        // each sample.
        int differences = 0;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const double v[4] = {plain.getSample(0, i), plain.getSample(1, i), plain.getSample(2, i),
                                 plain.getSample(3, i)};
            for (int ch = 0; ch < 4; ++ch)
                differences += out.getSample(ch, i) != c.rows[ch](v);
        }
        EXPECT_EQ(differences, 0);
    }
}

// X' = cos * X - sin * Y and Y' = cos * Y + sin * X with the single-precision sine and cosine; W and
// Z untouched.
TEST(MatrixStages, RotationAfterItsRamp)
{
    const auto input = noise<double>(1024, 32);
    const auto plain = reference(input);

    for (float degrees : {90.0f, -90.0f, 180.0f, -180.0f, 45.0f})
    {
        SCOPED_TRACE(degrees);
        // The cosine is computed as a float and only then widened. Computing it in double would
        // give other low bits and break the exact comparison.
        const double c = (double)std::cos(rotationAngle(degrees));
        const double s = (double)std::sin(rotationAngle(degrees));
        auto chain = makePreparedChain(plainFuMaRotatedBy(degrees));
        const auto out = processStream(*chain, input, {512});
        int differences = 0;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const double x = plain.getSample(1, i), y = plain.getSample(2, i);
            differences += out.getSample(0, i) != plain.getSample(0, i);
            differences += out.getSample(1, i) != c * x - s * y;
            differences += out.getSample(2, i) != c * y + s * x;
            differences += out.getSample(3, i) != plain.getSample(3, i);
        }
        EXPECT_EQ(differences, 0);
    }

    // At 180 degrees the sine is not exactly zero, so the stage runs with a tiny leakage.
    EXPECT_NEAR(std::sin(rotationAngle(180.0f)), -8.74e-8f, 0.01e-8f);
    // The float nearest to pi is slightly larger than pi, so its sine is slightly negative, and at
    // -180 degrees the sign flips.
    EXPECT_NEAR(std::sin(rotationAngle(-180.0f)), 8.74e-8f, 0.01e-8f);
}

TEST(MatrixStages, PositiveRotationTurnsAFrontSourceToTheLeft)
{
    // Equal signals on the two front capsules: a source straight ahead, X only.
    juce::AudioBuffer<double> input(4, 64);
    input.clear();
    for (int i = 0; i < 64; ++i)
        input.setSample(0, i, 0.5), input.setSample(1, i, 0.5);

    auto chain = makePreparedChain(plainFuMaRotatedBy(90.0f));
    const auto out = processStream(*chain, input, {64});
    // The two capsules add up to 1.0, so X before rotation equals this gain and Y is zero. At 90
    // degrees Y' = sin * X takes over the full gain.
    const double frontGain = kalto::ABConversionChain::wDcGain * kalto::ABConversionChain::xyzDcFactor;
    EXPECT_NEAR(out.getSample(2, 63), frontGain, 1e-12);
    EXPECT_NEAR(out.getSample(1, 63), 0.0, 1e-7);
    // The single-precision cosine of 90 degrees is about -4.4e-8, not zero, so a trace of X must
    // remain; an exact zero would mean that the cosine had been rounded away.
    EXPECT_NE(out.getSample(1, 63), 0.0);
}

TEST(MatrixStages, RotationBackToZeroPassesXAndYUnchangedOnceTheRampsEnd)
{
    auto chain = makePreparedChain(plainFuMaRotatedBy(30.0f));
    chain->setRotation(0.0f);
    // The rotation ramps last 24000 samples, so this run is just long enough to finish them.
    processStream(*chain, noise<double>(24000, 33), {512});
    ASSERT_FALSE(chain->getRotationCos().isRamping());
    ASSERT_FALSE(chain->getRotationSin().isRamping());

    const auto input = noise<double>(512, 34);
    // The plain chain holds no state, so its output from a fresh start can be compared exactly
    // with a chain that has already processed other noise.
    EXPECT_EQ(countDifferences(processStream(*chain, input, {512}), reference(input)), 0);
}

TEST(MatrixStages, OutputFormatSwitchRampsEveryCellOverNineThousandSixHundredSamples)
{
    const auto input = noise<double>(12000, 35);
    const auto fuma = reference(input);
    auto chain = makePreparedChain(plainFuMa(false));
    // Called after preparation, so the matrix moves gradually from the FuMa cells to the ambiX
    // ones.
    chain->setOutputFormat(kalto::BFormatConvention::ambix);
    const auto out = processStream(*chain, input, {512});

    for (int s = 0; s < input.getNumSamples(); ++s)
    {
        const double w = fuma.getSample(0, s), x = fuma.getSample(1, s);
        const double y = fuma.getSample(2, s), z = fuma.getSample(3, s);
        const double ambix[4] = {w * juce::MathConstants<double>::sqrt2, y, z, x};
        // The first sample is already one step into the ramp, and t reaches 1 at sample 9599. At
        // sample 4799 t is 0.5, so channel 1 holds half X and half Y.
        const double t = juce::jmin(1.0, (double)(s + 1) / 9600.0);
        for (int ch = 0; ch < 4; ++ch)
        {
            const double from = fuma.getSample(ch, s);
            // During the ramp a small rounding error is allowed, but afterwards the cells must
            // equal their targets exactly.
            if (s >= 9600)
                ASSERT_EQ(out.getSample(ch, s), ambix[ch]) << "sample " << s;
            else
                ASSERT_NEAR(out.getSample(ch, s), from + t * (ambix[ch] - from), 1e-10) << "sample " << s;
        }
    }
}

TEST(MatrixStages, RotationFrom89To91RampsOnlyTheCosine)
{
    // The premise of the test: both angles have the same single-precision sine, so the new target
    // equals the current value and no sine ramp starts. The cosine changes sign, from about 0.0175
    // to -0.0175.
    ASSERT_EQ(std::sin(rotationAngle(89.0f)), std::sin(rotationAngle(91.0f)));

    auto chain = makePreparedChain(plainFuMaRotatedBy(89.0f));
    chain->setRotation(91.0f);
    processStream(*chain, noise<double>(100, 36), {100});

    EXPECT_FALSE(chain->getRotationSin().isRamping());
    EXPECT_TRUE(chain->getRotationCos().isRamping());

    // Rebuilds the chain's cosine ramp by hand. The order matters: the 89 degree value is set
    // before reset so that it becomes the starting point, and the 91 degree target comes after it
    // so that it is approached over 24000 steps.
    kalto::RampedValue<float> expected;
    expected.setTargetValue(std::cos(rotationAngle(89.0f)));
    expected.reset(24000);
    expected.setTargetValue(std::cos(rotationAngle(91.0f)));
    for (int i = 0; i < 100; ++i)
        expected.getNextValue();
    // Exact equality requires the chain to have advanced its ramp once per sample, 100 steps for
    // the block of 100.
    EXPECT_EQ(chain->getRotationCos().getCurrentValue(), expected.getCurrentValue());
}
