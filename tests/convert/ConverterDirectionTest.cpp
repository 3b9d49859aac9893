// A plane wave from a known direction comes out of the converter in that direction, turned by the
// rotation, for every way the microphone can be mounted, level or tilted.

#include "io/BFormatFileWriter.h"
#include "take/ConversionJob.h"
#include "take/DirectionAnalyser.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalto
{
namespace
{
using Orientation = ConversionSettings::Orientation;
using OutputFormat = ConversionSettings::OutputFormat;

// Where the microphone's own axes point in the room (X front, Y left, Z up): upside down is a half
// turn about the front axis; endfire lays the microphone down with its top towards the front.
std::array<double, 3> toRoom(Orientation mount, const std::array<double, 3>& v)
{
    switch (mount)
    {
    case Orientation::upsideDown:
        return {v[0], -v[1], -v[2]};
    case Orientation::endfire:
        return {v[2], -v[1], v[0]};
    case Orientation::upright:
        break;
    }
    return v;
}

// v turned by an angle about the unit axis k, right-handed (Rodrigues' formula).
std::array<double, 3> turn(const std::array<double, 3>& v, const std::array<double, 3>& k, double degrees)
{
    const double a = juce::degreesToRadians(degrees), c = std::cos(a), s = std::sin(a);
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const std::array<double, 3> kxv{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                                    k[0] * v[1] - k[1] * v[0]};
    std::array<double, 3> out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = v[i] * c + kxv[i] * s + k[i] * kv * (1.0 - c);
    return out;
}

// Where a level microphone's axis points once the microphone is tilted: first its front raised by
// the pitch (a turn about the room's left axis; right-handed, that lowers the front, hence the minus),
// then rolled about its own front axis with its left side going down for a positive roll.
std::array<double, 3> tilt(double pitch, double roll, const std::array<double, 3>& v)
{
    const std::array<double, 3> left{0.0, 1.0, 0.0};
    const auto front = turn({1.0, 0.0, 0.0}, left, -pitch);
    return turn(turn(v, left, -pitch), front, -roll);
}

// White noise arriving as a plane wave on four ideal cardioid capsules of a mounted, possibly tilted
// microphone.
class MountedPlaneWave : public CapsuleSource
{
public:
    MountedPlaneWave(Orientation mount, double pitch, double roll, double azimuthDegrees,
                     double elevationDegrees)
    {
        const double az = juce::degreesToRadians(azimuthDegrees),
                     el = juce::degreesToRadians(elevationDegrees);
        const std::array<double, 3> source{std::cos(el) * std::cos(az), std::cos(el) * std::sin(az),
                                           std::sin(el)};
        const double axes[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
        for (size_t k = 0; k < 4; ++k)
        {
            const auto axis = tilt(pitch, roll, toRoom(mount, {axes[k][0], axes[k][1], axes[k][2]}));
            const double cosine =
                (axis[0] * source[0] + axis[1] * source[1] + axis[2] * source[2]) / std::sqrt(3.0);
            gains[k] = 0.5 + 0.5 * cosine;
        }
    }

    double getSampleRate() const override { return 48000.0; }
    juce::int64 getLengthInFrames() const override { return 9600; }
    juce::Result readNext(juce::AudioBuffer<double>& dest, int numFrames) override
    {
        for (int s = 0; s < numFrames; ++s)
        {
            const double x = position++ < getLengthInFrames() ? 0.3 * (2.0 * random.nextDouble() - 1.0) : 0.0;
            for (int ch = 0; ch < 4; ++ch)
                dest.setSample(ch, s, gains[(size_t)ch] * x);
        }
        return juce::Result::ok();
    }

private:
    std::array<double, 4> gains{};
    juce::Random random{11};
    juce::int64 position = 0;
};

struct DirectionCase
{
    Orientation mount;
    double rotation;
    OutputFormat format;
    double pitch, roll;
};

void PrintTo(const DirectionCase& c, std::ostream* os)
{
    *os << ConversionSettings::name(c.mount) << ", rotation " << c.rotation << ", "
        << ConversionSettings::name(c.format) << ", pitch " << c.pitch << ", roll " << c.roll;
}

class ConverterDirection : public testing::TestWithParam<DirectionCase>
{
};

TEST_P(ConverterDirection, SourceComesOutFromItsDirectionTurnedByTheRotation)
{
    const auto [mount, rotation, format, pitch, roll] = GetParam();
    ConversionSettings settings;
    settings.chain.orientation = mount;
    settings.chain.rotationDegrees = (float)rotation;
    settings.outputFormat = format;
    settings.chain.pitchDegrees = pitch;
    settings.chain.rollDegrees = roll;
    settings.chain.lowCut = true;

    for (const auto& [azimuth, elevation] :
         {std::pair{30.0, 20.0}, std::pair{-100.0, -35.0}, std::pair{160.0, 60.0}})
    {
        ScratchFolder folder;
        MountedPlaneWave source(mount, pitch, roll, azimuth, elevation);
        BFormatFileWriter writer;
        ASSERT_TRUE(writer
                        .open(folder.file("out.wav"), source.getSampleRate(),
                              ConversionSettings::SampleFormat::float32)
                        .wasOk());

        ConversionJob job(settings);
        job.prepare(source.getSampleRate());
        const double seconds = (double)source.getLengthInFrames() / source.getSampleRate();
        const auto& axes = OutputFormats::of(format).axes;
        ASSERT_TRUE(axes.has_value());
        DirectionAnalyser analyser(*axes, source.getSampleRate(), seconds);
        const std::atomic<bool> cancel{false};
        ASSERT_TRUE(job.run(source, writer, cancel,
                            [&analyser](const juce::AudioBuffer<double>& block, int start, int n)
                            { analyser.process(block, start, n); })
                        .wasOk());

        const auto windows = analyser.getWindows();
        ASSERT_EQ(windows.size(), 1u);
        const auto& window = windows[0];
        const double expectedAzimuth = std::remainder(azimuth + rotation, 360.0);
        EXPECT_NEAR(std::remainder(window.azimuthDegrees - expectedAzimuth, 360.0), 0.0, 2.0)
            << "source at " << azimuth << ", " << elevation << " came out at azimuth "
            << window.azimuthDegrees;
        EXPECT_NEAR(window.elevationDegrees, elevation, 2.0) << "source at " << azimuth << ", " << elevation;
    }
}

std::string caseName(const testing::TestParamInfo<DirectionCase>& info)
{
    const char* mounts[] = {"Upright", "UpsideDown", "Endfire"};
    const auto angle = [](const char* what, double value)
    {
        const int degrees = (int)value;
        return std::string(what) + (degrees < 0 ? "Minus" : "") + std::to_string(std::abs(degrees));
    };
    std::string name = std::string(mounts[(int)info.param.mount]) + "_" +
                       angle("rotation", info.param.rotation) + "_" +
                       ConversionSettings::name(info.param.format);
    if (info.param.pitch != 0.0 || info.param.roll != 0.0)
        name += "_" + angle("pitch", info.param.pitch) + "_" + angle("roll", info.param.roll);
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    MountsAndRotations, ConverterDirection,
    testing::Values(DirectionCase{Orientation::upright, 0.0, OutputFormat::ambix, 0.0, 0.0},
                    DirectionCase{Orientation::upright, 90.0, OutputFormat::fuma, 0.0, 0.0},
                    DirectionCase{Orientation::upright, -135.0, OutputFormat::ambix, 0.0, 0.0},
                    DirectionCase{Orientation::upsideDown, 0.0, OutputFormat::fuma, 0.0, 0.0},
                    DirectionCase{Orientation::upsideDown, 45.0, OutputFormat::ambix, 0.0, 0.0},
                    DirectionCase{Orientation::upsideDown, 180.0, OutputFormat::fuma, 0.0, 0.0},
                    DirectionCase{Orientation::endfire, 0.0, OutputFormat::ambix, 0.0, 0.0},
                    DirectionCase{Orientation::endfire, -90.0, OutputFormat::fuma, 0.0, 0.0},
                    DirectionCase{Orientation::endfire, -180.0, OutputFormat::ambix, 0.0, 0.0},
                    // A tilted microphone, levelled before the rotation turns the field.
                    DirectionCase{Orientation::upright, 0.0, OutputFormat::ambix, 25.0, 0.0},
                    DirectionCase{Orientation::upright, 0.0, OutputFormat::fuma, 0.0, -40.0},
                    DirectionCase{Orientation::upright, 90.0, OutputFormat::n3d, -35.0, 60.0},
                    DirectionCase{Orientation::upsideDown, -45.0, OutputFormat::fuma, 80.0, 170.0},
                    DirectionCase{Orientation::endfire, 120.0, OutputFormat::ambix, -12.0, -150.0}),
    caseName);
} // namespace
} // namespace kalto
