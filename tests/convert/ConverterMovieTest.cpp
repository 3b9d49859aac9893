// QuickTime outputs for 360 video, read back by the system's ffmpeg, ffprobe, mediainfo and sox:
// the spatial-audio box, the samples, the resampling to 48 kHz, the tagging of other tools' files
// and the camera's video muxed in. Skips where those tools are missing.

#include "ConverterRun.h"
#include "MovieTools.h"
#include "ScratchFolder.h"
#include "TestAudio.h"
#include "io/SpatialAudioBox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalto
{
namespace
{
std::string path(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::MemoryBlock spatialAudioBox(bool headLocked)
{
    const auto box = SpatialAudioBox::make(headLocked);
    return juce::MemoryBlock(box.data(), box.size());
}

#define SKIP_WITHOUT_MOVIE_TOOLS()                                                                           \
    if (!MovieTools::available())                                                                            \
    GTEST_SKIP() << "ffmpeg and ffprobe are not installed"

// ffprobe reads the box as an ambisonic first-order layout only when every field is what it accepts
// (version 0, type 0, order 1, ACN, SN3D, channels 0 to 3 in order); a quad layout would not show.
TEST(ConverterMovie, TakeBecomesFirstOrderAmbisonicQuickTimeWithTheWavSamples)
{
    SKIP_WITHOUT_MOVIE_TOOLS();
    ScratchFolder folder;
    TestAudio::noise(4, 24000, 48000.0, 24, 0.2, 11).write(folder.file("take.wav"), 24);

    const struct
    {
        const char* sampleFormat;
        const char* raw;
    } cases[] = {{"int24", "s24le"}, {"float32", "f32le"}, {"int16", "s16le"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sampleFormat);
        const auto mov = folder.file(juce::String(c.sampleFormat) + ".mov");
        const auto wav = folder.file(juce::String(c.sampleFormat) + ".wav");
        for (const auto& output : {mov, wav})
            ASSERT_EQ(ConverterRun::run({path(folder.file("take.wav")), "--sample-format", c.sampleFormat,
                                         "-o", path(output)})
                          .exitCode,
                      0);

        EXPECT_EQ(MovieTools::audioStream(mov),
                  "sample_rate=48000\nchannels=4\nchannel_layout=ambisonic 1\n");
        EXPECT_EQ(MovieTools::box(mov, "SA3D"), spatialAudioBox(false));
        const auto samples = MovieTools::decodeAudio(mov, c.raw);
        EXPECT_EQ(samples.getSize(), (size_t)24000 * 4 * (c.raw[1] == '1' ? 2 : c.raw[1] == '2' ? 3 : 4));
        EXPECT_TRUE(samples == MovieTools::decodeAudio(wav, c.raw));
    }

    if (juce::File("/usr/bin/mediainfo").existsAsFile())
    {
        EXPECT_TRUE(MovieTools::run({"mediainfo", folder.file("int24.mov").getFullPathName()})
                        .toString()
                        .contains("QuickTime"));
    }
}

TEST(ConverterMovie, RefusesConventionsTheBoxCannotDescribeInOneLine)
{
    ScratchFolder folder;
    TestAudio::noise(4, 480, 48000.0, 24, 0.2, 12).write(folder.file("take.wav"), 24);
    for (const char* format : {"fuma", "n3d", "uhj"})
    {
        const auto run = ConverterRun::run(
            {path(folder.file("take.wav")), "--format", format, "-o", path(folder.file("out.mov"))});
        EXPECT_EQ(run.exitCode, 2) << format;
        ASSERT_EQ(run.errorLines().size(), 1) << format;
        EXPECT_TRUE(
            run.errorLines()[0].contains("(the spatial-audio box describes ambiX only): use --format ambix"))
            << run.err;
    }
    EXPECT_EQ(folder.names(), juce::StringArray({"take.wav"}));
}

double rmsDecibels(const std::vector<double>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += samples[i] * samples[i];
    return 10.0 * std::log10(sum / (double)(to - from) + 1e-300);
}

// A 96 kHz take is resampled by libsoxr; sox's own very-high-quality resampler of the 96 kHz .wav is
// the independent reference. Their filters differ near Nyquist, so the difference is compared below
// 20 kHz (sox's steep low-pass on the difference).
TEST(ConverterMovie, OtherRatesAreResampledToFortyEightKilohertzLikeSoxBelowTwentyKilohertz)
{
    SKIP_WITHOUT_MOVIE_TOOLS();
    if (!juce::File("/usr/bin/sox").existsAsFile())
        GTEST_SKIP() << "sox is not installed";
    ScratchFolder folder;
    constexpr int frames = 96000;
    TestAudio::noise(4, frames, 96000.0, 24, 0.2, 13).write(folder.file("take.wav"), 24);
    const auto mov = folder.file("out.mov"), wav = folder.file("out96.wav");
    const auto converted =
        ConverterRun::run({path(folder.file("take.wav")), "--sample-format", "float32", "-o", path(mov)});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_NE(converted.out.find("96000 Hz resampled to 48000 Hz"), std::string::npos) << converted.out;
    ASSERT_EQ(
        ConverterRun::run({path(folder.file("take.wav")), "--sample-format", "float32", "-o", path(wav)})
            .exitCode,
        0);
    EXPECT_EQ(MovieTools::audioStream(mov), "sample_rate=48000\nchannels=4\nchannel_layout=ambisonic 1\n");

    MovieTools::run({"sox", "-D", wav.getFullPathName(), "-e", "floating-point", "-b", "32",
                     folder.file("sox48.wav").getFullPathName(), "rate", "-v", "48000"});
    const auto reference = TestAudio::read(folder.file("sox48.wav"));
    const auto ours = MovieTools::decodeAudio(mov, "f32le");
    ASSERT_EQ(reference.frames(), frames / 2);
    ASSERT_EQ(ours.getSize(), (size_t)(frames / 2) * 4 * sizeof(float));

    TestAudio difference;
    difference.channels.assign(4, std::vector<double>((size_t)(frames / 2)));
    const auto* decoded = static_cast<const float*>(ours.getData());
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < frames / 2; ++i)
            difference.channels[(size_t)ch][(size_t)i] =
                (double)decoded[i * 4 + ch] - reference.channels[(size_t)ch][(size_t)i];
    difference.write(folder.file("difference.wav"), 32);
    MovieTools::run({"sox", "-D", folder.file("difference.wav").getFullPathName(),
                     folder.file("below20k.wav").getFullPathName(), "sinc", "-a", "150", "-20000"});
    const auto below = TestAudio::read(folder.file("below20k.wav"));
    ASSERT_EQ(below.frames(), frames / 2);
    for (int ch = 0; ch < 4; ++ch)
    {
        const auto level = rmsDecibels(below.channels[(size_t)ch], 0, (size_t)(frames / 2));
        std::printf("channel %d: difference below 20 kHz %.1f dBFS RMS, in all %.1f dBFS RMS\n", ch + 1,
                    level, rmsDecibels(difference.channels[(size_t)ch], 0, (size_t)(frames / 2)));
        EXPECT_LT(level, -120.0) << "channel " << ch + 1;
    }
}
} // namespace
} // namespace kalto
