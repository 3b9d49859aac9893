// The N3D and UHJ outputs at known points: plane waves from known directions through the built
// command, with the capsule correction off so the conversion is plain gains at every frequency.

#include "ConverterRun.h"
#include "take/DemoScene.h"
#include "ScratchFolder.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalto
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr int frames = 24000;

// A 1 kHz tone arriving from a direction at an upright microphone of ideal cardioid capsules.
TestAudio planeWaveTone(double azimuth, double elevation)
{
    TestAudio audio;
    audio.sampleRate = 48000.0;
    const auto gains = DemoScene::capsuleGains(azimuth, elevation);
    for (const double gain : gains)
    {
        std::vector<double> samples((size_t)frames);
        for (int n = 0; n < frames; ++n)
            samples[(size_t)n] = (double)(float)(0.25 * gain * std::sin(2.0 * pi * 1000.0 * n / 48000.0));
        audio.channels.push_back(std::move(samples));
    }
    return audio;
}

TestAudio convert(const ScratchFolder& folder, const TestAudio& input, const std::string& format)
{
    const auto in = folder.file("in.wav"), out = folder.file(format + ".wav");
    input.write(in, 32);
    const auto run =
        ConverterRun::run({in.getFullPathName().toStdString(), "-o", out.getFullPathName().toStdString(),
                           "--format", format, "--coincidence", "off", "--quiet", "--force"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return TestAudio::read(out);
}

// Projection of a channel on W: its gain relative to W for a plane wave.
double gainRelativeTo(const std::vector<double>& channel, const std::vector<double>& w)
{
    double cw = 0.0, ww = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
        cw += channel[i] * w[i], ww += w[i] * w[i];
    return cw / ww;
}

double rmsDb(const std::vector<double>& channel, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < channel.size(); ++i)
        sum += channel[i] * channel[i];
    return 10.0 * std::log10(sum / (double)(channel.size() - from));
}
} // namespace

// Each convention's X, Y, Z relative to its W: the direction cosines times sqrt 3 for N3D, times 1 for
// ambiX (SN3D) and times sqrt 2 for FuMa (W at -3 dB); N3D's W is ambiX's.
TEST(ConverterOutputConvention, PlaneWavesGiveEachConventionsGains)
{
    struct Convention
    {
        std::string format;
        double xyzGain;
        int x, y, z; // file channels
    };
    const Convention conventions[] = {
        {"n3d", std::sqrt(3.0), 3, 1, 2}, {"ambix", 1.0, 3, 1, 2}, {"fuma", std::sqrt(2.0), 1, 2, 3}};

    for (const auto& [azimuth, elevation] :
         {std::pair{0.0, 0.0}, std::pair{90.0, 0.0}, std::pair{0.0, 90.0}, std::pair{-120.0, 35.0}})
    {
        ScratchFolder folder;
        const auto input = planeWaveTone(azimuth, elevation);
        const double az = azimuth * pi / 180.0, el = elevation * pi / 180.0;
        const double cosines[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};

        std::vector<std::vector<double>> ambixW;
        for (const auto& c : conventions)
        {
            const auto out = convert(folder, input, c.format);
            ASSERT_EQ(out.channels.size(), 4u) << c.format;
            const int channelOf[3] = {c.x, c.y, c.z};
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(gainRelativeTo(out.channels[(size_t)channelOf[axis]], out.channels[0]),
                            c.xyzGain * cosines[axis], 1e-5)
                    << c.format << ", source at " << azimuth << "/" << elevation << ", axis "
                    << "XYZ"[axis];
            if (c.format != "fuma")
                ambixW.push_back(out.channels[0]);
        }
        EXPECT_EQ(ambixW[0], ambixW[1]) << "N3D's W is ambiX's";
    }
}

// UHJ is a stereo file as long as the input, with the level difference the encoding equations give:
// none from the front or the back, 14.88 dB towards the side the source is on.
TEST(ConverterOutputConvention, UhjIsStereoWithTheEquationsLevelDifferences)
{
    const std::pair<double, double> cases[] = {{0.0, 0.0}, {180.0, 0.0}, {90.0, 14.88}, {-90.0, -14.88}};
    for (const auto& [azimuth, leftOverRightDb] : cases)
    {
        ScratchFolder folder;
        const auto out = convert(folder, planeWaveTone(azimuth, 0.0), "uhj");
        ASSERT_EQ(out.channels.size(), 2u);
        ASSERT_EQ(out.frames(), frames);
        // The second half, where the all-pass chains have long settled.
        EXPECT_NEAR(rmsDb(out.channels[0], frames / 2) - rmsDb(out.channels[1], frames / 2), leftOverRightDb,
                    0.05)
            << "source at " << azimuth;
    }
}
} // namespace kalto
