// A plane wave on ideal capsules, rendered for headphones through the default head-related set,
// reaches the ears as a listener at the microphone would hear it: balanced from the front, louder
// and earlier at the near ear from the side, about as loud from every horizontal direction, turned
// by the rotation, and on time.

#include "io/BFormatFileWriter.h"
#include "io/SofaReader.h"
#include "take/ConversionJob.h"
#include "take/OutputConvention.h"
#include "EarAnalysis.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalto
{
namespace
{
// Each test calls render with a direction and measures the two ear signals it gets back. render
// feeds a synthetic four-channel click through a real ConversionJob and collects the job's output
// blocks as they pass, so the measurements are made on the samples handed to the callback and not
// on the file written beside them. The fixture skips every test when the default set is not
// installed. Sample rate and click position are shared constants, because the timing test
// subtracts the click frame from a peak found in the output.
constexpr double rate = 48000.0;
constexpr int clickFrame = 960; // 20 ms in

// A click arriving as a plane wave on four ideal cardioid capsules of an upright microphone.
class PlaneWaveClick : public CapsuleSource
{
public:
    // Azimuth runs from the front towards the left and elevation upwards: 90 and 0 degrees give
    // the unit vector (0, 1, 0), which is +Y.
    PlaneWaveClick(double azimuthDegrees, double elevationDegrees)
    {
        const double az = juce::degreesToRadians(azimuthDegrees),
                     el = juce::degreesToRadians(elevationDegrees);
        const double source[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
        const double axes[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
        // The axes have length sqrt(3), so dividing by it leaves the cosine of the angle between
        // capsule and source, and the gain stays within 0 to 1. From the front the cosine is
        // +0.577 or -0.577, so the first two capsules get 0.789 and the last two 0.211.
        for (size_t k = 0; k < 4; ++k)
            gains[k] = 0.5 + 0.5 *
                                 (axes[k][0] * source[0] + axes[k][1] * source[1] + axes[k][2] * source[2]) /
                                 std::sqrt(3.0);
    }

    double getSampleRate() const override { return rate; }
    // A quarter of a second, which leaves 11040 frames after the click for the filters to ring
    // out.
    juce::int64 getLengthInFrames() const override { return 12000; }
    juce::Result readNext(juce::AudioBuffer<double>& dest, int numFrames) override
    {
        // position carries on between calls, so the click falls in exactly one frame whatever
        // block sizes the job asks for.
        for (int s = 0; s < numFrames; ++s, ++position)
            for (int ch = 0; ch < 4; ++ch)
                dest.setSample(ch, s, position == clickFrame ? 0.5 * gains[(size_t)ch] : 0.0);
        return juce::Result::ok();
    }

private:
    std::array<double, 4> gains{};
    juce::int64 position = 0;
};

// Index n is output frame n, counted from the start of the run; the timing test relies on this.
struct Ears
{
    std::vector<double> left, right;
};

// Failures are recorded with EXPECT, since the ASSERT macros need a function that returns void; a
// failed step therefore does not stop the render.
Ears render(double azimuth, double elevation, float rotation = 0.0f)
{
    ConversionSettings settings;
    settings.outputFormat = OutputFormat::binaural;
    // All four channels click in the same frame, so these capsules already share one point.
    settings.chain.coincidence = false;
    settings.chain.rotationDegrees = rotation;
    // One design of the default set's filters for all the renders, as a run of many takes has.
    static const auto filters = OutputConvention::filtersFrom({});
    // The static is built by the first render, which comes after SetUp has found the set's file.
    settings.binauralFilters = filters;

    // Declared before the writer, so that it is destroyed after it: the output file lies in this
    // folder.
    ScratchFolder folder;
    PlaneWaveClick source(azimuth, elevation);
    BFormatFileWriter writer;
    EXPECT_TRUE(
        writer.open(folder.file("out.wav"), rate, ConversionSettings::SampleFormat::float32, 2).wasOk());
    ConversionJob job(settings);
    EXPECT_TRUE(job.prepare(rate).wasOk());
    Ears ears;
    const std::atomic<bool> cancel{false};
    EXPECT_TRUE(job.run(source, writer, cancel,
                        [&ears](const juce::AudioBuffer<double>& block, int start, int n)
                        {
                            // The ears' samples begin at start within the block, not at 0.
                            // Appending them block by block gives one unbroken signal per ear.
                            for (int i = 0; i < n; ++i)
                            {
                                ears.left.push_back(block.getSample(0, start + i));
                                ears.right.push_back(block.getSample(1, start + i));
                            }
                        })
                    .wasOk());
    return ears;
}

class ConverterBinaural : public testing::Test
{
protected:
    // A skip here also keeps the test body from running, so render never asks for filters without
    // the file.
    void SetUp() override
    {
        if (!SofaReader::defaultFile().existsAsFile())
            GTEST_SKIP() << "no default head-related set at " << SofaReader::defaultFile().getFullPathName();
    }
};

TEST_F(ConverterBinaural, FrontIsBalancedInEveryBand)
{
    const auto ears = render(0.0, 0.0);
    const auto left = EarAnalysis::bandLevelsDb(ears.left, rate, 100.0, 8000.0);
    const auto right = EarAnalysis::bandLevelsDb(ears.right, rate, 100.0, 8000.0);
    double worst = 0.0;
    for (size_t b = 0; b < left.size(); ++b)
        worst = std::max(worst, std::abs(left[b] - right[b]));
    std::printf("front: ears within %.2f dB in every third octave, 100 Hz to 8 kHz\n", worst);
    EXPECT_LE(worst, 1.0);
}

TEST_F(ConverterBinaural, SideSourcesAreLouderAndEarlierAtTheNearEar)
{
    for (const double azimuth : {90.0, -90.0})
    {
        SCOPED_TRACE(azimuth);
        const auto ears = render(azimuth, 0.0);
        const double sign = azimuth > 0 ? 1.0 : -1.0; // positive azimuth is to the left
        // Starts at 1 kHz because a head shadows long waves only weakly, which would dilute the
        // mean.
        const auto left = EarAnalysis::bandLevelsDb(ears.left, rate, 1000.0, 8000.0);
        const auto right = EarAnalysis::bandLevelsDb(ears.right, rate, 1000.0, 8000.0);
        double difference = 0.0;
        // The mean of the decibel differences, each band counting the same however much energy it
        // holds.
        for (size_t b = 0; b < left.size(); ++b)
            difference += (left[b] - right[b]) / (double)left.size();
        const double lead = EarAnalysis::leftLeadMs(ears.left, ears.right, rate);
        std::printf("azimuth %+.0f: near ear louder by %.2f dB (1-8 kHz band mean), leading by %.3f ms\n",
                    azimuth, sign * difference, sign * lead);
        // The sign folds both sides into one check: at -90 the right ear is louder, the difference
        // is negative, and the product is positive again.
        EXPECT_GE(sign * difference, 6.0);
        // At 48 kHz the two limits are 21.6 and 38.4 frames, around the delay a human head gives a
        // source at its side.
        EXPECT_GE(sign * lead, 0.45);
        EXPECT_LE(sign * lead, 0.8);
    }
}

TEST_F(ConverterBinaural, LevelHoldsAcrossDirections)
{
    // Adds the ears as powers, so that a level moving from one ear to the other does not count as
    // a change. Two ears at -20 dB give 0.01 + 0.01, or about -17 dB.
    const auto broadband = [](const Ears& ears)
    {
        const double l = std::pow(10.0, EarAnalysis::levelDb(ears.left, rate, 20.0, 20000.0) / 10.0);
        const double r = std::pow(10.0, EarAnalysis::levelDb(ears.right, rate, 20.0, 20000.0) / 10.0);
        return 10.0 * std::log10(l + r);
    };
    const double front = broadband(render(0.0, 0.0));
    // Both start at 0 because the front, the reference left out of the loop, is 0 dB from itself.
    double lowest = 0.0, highest = 0.0;
    for (int i = 1; i < 24; ++i)
    {
        const double relative = broadband(render(15.0 * i, 0.0)) - front;
        lowest = std::min(lowest, relative);
        highest = std::max(highest, relative);
        EXPECT_LE(std::abs(relative), 3.0) << "azimuth " << 15 * i;
    }
    std::printf("horizontal: %.2f to %+.2f dB from the front\n", lowest, highest);

    // Twelve elevated directions, above and below: no band-wide hole or boost.
    for (int i = 0; i < 12; ++i)
    {
        // Even steps lie above and odd ones below, so azimuths 0, 60, 120 and so on are at 45
        // degrees and 30, 90, 150 and so on at -30.
        const double elevation = i % 2 == 0 ? 45.0 : -30.0;
        const double relative = broadband(render(30.0 * i, elevation)) - front;
        std::printf("azimuth %d elevation %+.0f: %+.2f dB\n", 30 * i, elevation, relative);
        EXPECT_LE(std::abs(relative), 4.5) << "azimuth " << 30 * i << " elevation " << elevation;
    }
}

TEST_F(ConverterBinaural, RotationTurnsTheRenderedField)
{
    // This pins the sense of the rotation as well as its size: turned the other way, the front
    // would land at -90 and the ears would be swapped.
    const auto turned = render(0.0, 0.0, 90.0f);
    const auto side = render(90.0, 0.0);
    double worst = 0.0;
    // The pairs hold pointers, so the signals are not copied into the list.
    for (const auto& [a, b] : {std::pair{&turned.left, &side.left}, std::pair{&turned.right, &side.right}})
    {
        const auto x = EarAnalysis::bandLevelsDb(*a, rate, 100.0, 16000.0);
        const auto y = EarAnalysis::bandLevelsDb(*b, rate, 100.0, 16000.0);
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max(worst, std::abs(x[i] - y[i]));
    }
    std::printf("rotation 90 of the front against a source at 90: within %.3f dB per band\n", worst);
    EXPECT_LE(worst, 0.5);
}

TEST_F(ConverterBinaural, ClickReachesTheNearerEarOnTime)
{
    // The output is aligned with the input: what is left is the head's own travel time.
    for (const double azimuth : {0.0, 90.0, 180.0, -45.0})
    {
        const auto ears = render(azimuth, 0.0);
        // At 0 and 180 degrees neither ear is nearer, and the right one stands for both.
        const auto& near = azimuth > 0 && azimuth < 180.0 ? ears.left : ears.right;
        // Compares magnitudes, since the strongest sample of a response may be negative.
        const auto peak = std::max_element(near.begin(), near.end(),
                                           [](double a, double b) { return std::abs(a) < std::abs(b); }) -
                          near.begin();
        const double ms = (double)(peak - clickFrame) / rate * 1000.0;
        std::printf("azimuth %+.0f: nearer ear peaks %.3f ms after the click\n", azimuth, ms);
        // A negative time would mean the output runs ahead of the input. A peak at frame 984 is 24
        // frames late, or 0.5 ms; the upper limit is 72 frames.
        EXPECT_GE(ms, 0.0) << "azimuth " << azimuth;
        EXPECT_LE(ms, 1.5) << "azimuth " << azimuth;
    }
}
} // namespace
} // namespace kalto
