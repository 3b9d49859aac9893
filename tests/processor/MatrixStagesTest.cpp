/*
 * Compares the orientation, rotation and output format stages with values worked out from a
 * neutral run. reference() sends the input through a processor in which these stages leave the
 * signal as it is; a test then applies its own arithmetic to that result and compares it with a
 * second processor fed the same input. Settings given to makePrepared hold from the first sample,
 * while those changed later through setParameter ramp towards their target. Settled stages are
 * mostly compared bit for bit, so the arithmetic here has to keep the precision and order the
 * stages use.
 */
#include "support/ProcessorTestSupport.h"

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
    // Each call prepares a new processor, so no ramp or setting from an earlier run can reach the
    // reference.
    auto p = makePrepared(plainFuMa(0.0f));
    return processStream(*p, input, {512});
}

float rotationAngle(float degrees)
{
    // Stays in single precision and divides before multiplying. The tests compare for exact
    // equality, and an angle computed in double would give a slightly different sine and cosine.
    return (degrees / 180.0f) * juce::MathConstants<float>::pi;
}
} // namespace

TEST(MatrixStages, OrientationAndOutputFormatTables)
{
    using Row = std::function<double(const double* wxyz)>;
    struct Case
    {
        const char* name;
        float orientation, outputFormat;
        // One function per output channel, each computing its sample from the reference channels
        // in the order W, X, Y, Z, so v[2] is Y.
        Row rows[4];
    };
    // The combined row shows that orientation comes before the output format. Endfire turns W, X,
    // Y, Z into W, Z, -Y, X; ambiX then reorders that to W, Y, Z, X and scales W, which gives W
    // times the square root of 2, -Y, X, Z.
    const Case cases[] = {
        {"ambiX",
         0,
         1,
         {[](auto v) { return v[0] * juce::MathConstants<double>::sqrt2; }, [](auto v) { return v[2]; },
          [](auto v) { return v[3]; }, [](auto v) { return v[1]; }}},
        {"UpsideDown",
         1,
         0,
         {[](auto v) { return v[0]; }, [](auto v) { return v[1]; }, [](auto v) { return -v[2]; },
          [](auto v) { return -v[3]; }}},
        {"Endfire",
         2,
         0,
         {[](auto v) { return v[0]; }, [](auto v) { return v[3]; }, [](auto v) { return -v[2]; },
          [](auto v) { return v[1]; }}},
        {"Endfire, ambiX",
         2,
         1,
         {[](auto v) { return v[0] * juce::MathConstants<double>::sqrt2; }, [](auto v) { return -v[2]; },
          [](auto v) { return v[1]; }, [](auto v) { return v[3]; }}},
    };

    const auto input = noise<double>(1024, 31);
    const auto plain = reference(input);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto p =
            makePrepared(plainFuMa(0.0f).withOrientation(c.orientation).withOutputFormat(c.outputFormat));
        const auto out = processStream(*p, input, {512});
        // Mismatches are counted and checked once per case, so a broken stage gives one failure
        // and not one per sample.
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
        // The cosine and sine are taken as float and only then widened. Calling the double
        // versions would change the low bits and break the exact comparison below.
        const double c = (double)std::cos(rotationAngle(degrees));
        const double s = (double)std::sin(rotationAngle(degrees));
        auto p = makePrepared(plainFuMa(0.0f).withRotation(degrees));
        const auto out = processStream(*p, input, {512});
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
    EXPECT_NEAR(std::sin(rotationAngle(-180.0f)), 8.74e-8f, 0.01e-8f);
}

TEST(MatrixStages, PositiveRotationTurnsAFrontSourceToTheLeft)
{
    // Equal signals on the two front capsules: a source straight ahead, X only.
    juce::AudioBuffer<double> input(4, 64);
    input.clear();
    for (int i = 0; i < 64; ++i)
        input.setSample(0, i, 0.5), input.setSample(1, i, 0.5);

    auto p = makePrepared(plainFuMa(0.0f).withRotation(90.0f));
    const auto out = processStream(*p, input, {64});
    // The two capsules at 0.5 add up to 1, so the expected value is the bare product of the two
    // gains.
    const double frontGain = kalto::ABConversionChain::wDcGain * kalto::ABConversionChain::xyzDcFactor;
    EXPECT_NEAR(out.getSample(2, 63), frontGain, 1e-12);
    EXPECT_NEAR(out.getSample(1, 63), 0.0, 1e-7);
    // The single-precision cosine of 90 degrees is about -4.4e-8 and not zero, so a trace of X has
    // to remain: below 1e-7, but present.
    EXPECT_NE(out.getSample(1, 63), 0.0);
}

TEST(MatrixStages, RotationBackToZeroPassesXAndYUnchangedOnceTheRampsEnd)
{
    auto p = makePrepared(plainFuMa(0.0f).withRotation(30.0f));
    setParameter(*p, p->rotationId, 0.0f);
    // Runs the cosine and sine ramps to their end, 24000 samples long as in the cosine test
    // further down. The comparison after this would otherwise fall into the middle of a ramp.
    processStream(*p, noise<double>(24000, 33), {512});
    ASSERT_FALSE(p->getChain().getRotationCos().isRamping());
    ASSERT_FALSE(p->getChain().getRotationSin().isRamping());

    const auto input = noise<double>(512, 34);
    EXPECT_EQ(countDifferences(processStream(*p, input, {512}), reference(input)), 0);
}

TEST(MatrixStages, OutputFormatSwitchRampsEveryCellOverNineThousandSixHundredSamples)
{
    const auto input = noise<double>(12000, 35);
    const auto fuma = reference(input);
    auto p = makePrepared(plainFuMa(0.0f));
    setParameter(*p, p->outputFormatId, 1.0f);
    const auto out = processStream(*p, input, {512});

    for (int s = 0; s < input.getNumSamples(); ++s)
    {
        const double w = fuma.getSample(0, s), x = fuma.getSample(1, s);
        const double y = fuma.getSample(2, s), z = fuma.getSample(3, s);
        const double ambix[4] = {w * juce::MathConstants<double>::sqrt2, y, z, x};
        // The first sample has already moved by one step: at s = 0 the share is 1/9600, at s =
        // 4799 it is one half and at s = 9599 it reaches 1. From sample 9600 on the output must
        // equal the ambiX value exactly, while during the ramp a small rounding tolerance is
        // allowed.
        const double t = juce::jmin(1.0, (double)(s + 1) / 9600.0);
        for (int ch = 0; ch < 4; ++ch)
        {
            const double from = fuma.getSample(ch, s);
            if (s >= 9600)
                ASSERT_EQ(out.getSample(ch, s), ambix[ch]) << "sample " << s;
            else
                ASSERT_NEAR(out.getSample(ch, s), from + t * (ambix[ch] - from), 1e-10) << "sample " << s;
        }
    }
}

TEST(MatrixStages, RotationFrom89To91RampsOnlyTheCosine)
{
    // Precondition of the test: both angles must give the very same float sine. The sine then gets
    // a target equal to its present value and has nothing to ramp.
    ASSERT_EQ(std::sin(rotationAngle(89.0f)), std::sin(rotationAngle(91.0f)));

    auto p = makePrepared(plainFuMa(0.0f).withRotation(89.0f));
    setParameter(*p, p->rotationId, 91.0f);
    processStream(*p, noise<double>(100, 36), {100});

    EXPECT_FALSE(p->getChain().getRotationSin().isRamping());
    EXPECT_TRUE(p->getChain().getRotationCos().isRamping());

    // Rebuilds the processor's cosine ramp by hand, and the order of calls matters. The first
    // target and the reset put the value at the cosine of 89 degrees, and only the second target
    // starts a ramp towards 91. After 100 steps it must match a processor that has run 100
    // samples.
    kalto::RampedValue<float> expected;
    expected.setTargetValue(std::cos(rotationAngle(89.0f)));
    expected.reset(24000);
    expected.setTargetValue(std::cos(rotationAngle(91.0f)));
    for (int i = 0; i < 100; ++i)
        expected.getNextValue();
    EXPECT_EQ(p->getChain().getRotationCos().getCurrentValue(), expected.getCurrentValue());
}

TEST(MatrixStages, ListIndicesOutsideTheTablesChangeNothing)
{
    auto p = makePrepared(plainFuMa(0.0f));
    // Each value is one past the last valid index: orientation has 0 to 2, output format 0 and 1.
    // Calling parameterChanged directly hands them over without passing through the parameter's
    // own range.
    p->parameterChanged(p->orientationId, 3.0f);
    p->parameterChanged(p->outputFormatId, 2.0f);
    const auto input = noise<double>(512, 37);
    EXPECT_EQ(countDifferences(processStream(*p, input, {512}), reference(input)), 0);
    EXPECT_FALSE(p->getChain().getOrientationMatrix().isRamping());
    EXPECT_FALSE(p->getChain().getOutputFormatMatrix().isRamping());
}
