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
#include <cstring>

namespace kalto
{
namespace
{
std::string path(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// The expected bytes come from the program's own box builder, so this comparison shows that the
// box arrived whole. Whether other software understands it is shown by ffprobe's channel layout,
// where that is checked.
juce::MemoryBlock spatialAudioBox(bool headLocked)
{
    const auto box = SpatialAudioBox::make(headLocked);
    return juce::MemoryBlock(box.data(), box.size());
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and so has
// to expand inside the test body. It covers ffmpeg and ffprobe; tests that need sox or mediainfo
// look for those themselves.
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

    // raw is FFmpeg's name for the same sample type, so decoding to it involves no conversion and
    // the bytes can be compared directly.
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
        // The .wav made with the same options is the reference for the .mov, so a difference
        // points at the container writing and not at the conversion.
        for (const auto& output : {mov, wav})
            ASSERT_EQ(ConverterRun::run({path(folder.file("take.wav")), "--sample-format", c.sampleFormat,
                                         "-o", path(output)})
                          .exitCode,
                      0);

        EXPECT_EQ(MovieTools::audioStream(mov),
                  "sample_rate=48000\nchannels=4\nchannel_layout=ambisonic 1\n");
        EXPECT_EQ(MovieTools::box(mov, "SA3D"), spatialAudioBox(false));
        const auto samples = MovieTools::decodeAudio(mov, c.raw);
        // The second character of the raw format tells the sample size: s16le has 1 for 2 bytes,
        // s24le has 2 for 3 and f32le has 3 for 4. For int24 that makes 24000 x 4 x 3 = 288000
        // bytes.
        EXPECT_EQ(samples.getSize(), (size_t)24000 * 4 * (c.raw[1] == '1' ? 2 : c.raw[1] == '2' ? 3 : 4));
        EXPECT_TRUE(samples == MovieTools::decodeAudio(wav, c.raw));
    }

    // An extra check where mediainfo happens to be installed; the test does not skip without it.
    if (juce::File("/usr/bin/mediainfo").existsAsFile())
    {
        EXPECT_TRUE(MovieTools::run({"mediainfo", folder.file("int24.mov").getFullPathName()})
                        .toString()
                        .contains("QuickTime"));
    }
}

// Needs no outside tools, so it runs everywhere. The exit code is 2 here, for options that do not
// go together, while the tests below expect 1 when an input file is unsuitable.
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
    // Still just the take after three refused runs: neither an output nor a temporary file was
    // left.
    EXPECT_EQ(folder.names(), juce::StringArray({"take.wav"}));
}

// Level of the samples in [from, to), where a constant 1.0 is 0 dB and 0.000001 is -120 dB. The
// range must not be empty, since the sum is divided by its length. The tiny addend keeps the
// logarithm finite for pure silence, which comes out as -3000 dB.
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
    // Both files come from the same take and options. The .wav stays at 96 kHz, so what is left to
    // compare is the resampling: ours inside the .mov against sox working on the .wav.
    const auto mov = folder.file("out.mov"), wav = folder.file("out96.wav");
    const auto converted = ConverterRun::run({path(folder.file("take.wav")), "--sample-format", "float32",
                                              "-o", path(mov), "--report", path(folder.file("report.json"))});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_NE(converted.out.find("96000 Hz resampled to 48000 Hz"), std::string::npos) << converted.out;
    EXPECT_TRUE(folder.file("report.json").loadFileAsString().contains("\"resampled_to\": 48000.0"));
    ASSERT_EQ(
        ConverterRun::run({path(folder.file("take.wav")), "--sample-format", "float32", "-o", path(wav)})
            .exitCode,
        0);
    EXPECT_EQ(MovieTools::audioStream(mov), "sample_rate=48000\nchannels=4\nchannel_layout=ambisonic 1\n");

    // -D turns dither off, since added noise would count as a difference, and 32-bit float output
    // avoids rounding to integers.
    MovieTools::run({"sox", "-D", wav.getFullPathName(), "-e", "floating-point", "-b", "32",
                     folder.file("sox48.wav").getFullPathName(), "rate", "-v", "48000"});
    const auto reference = TestAudio::read(folder.file("sox48.wav"));
    const auto ours = MovieTools::decodeAudio(mov, "f32le");
    // Both results must have exactly half the input's frames, 48000. That makes a frame-by-frame
    // subtraction meaningful and keeps the indices below within both buffers.
    ASSERT_EQ(reference.frames(), frames / 2);
    ASSERT_EQ(ours.getSize(), (size_t)(frames / 2) * 4 * sizeof(float));

    // The sample rate is not set here, so the 20 kHz corner of the filter below depends on the
    // rate a TestAudio has by default.
    TestAudio difference;
    difference.channels.assign(4, std::vector<double>((size_t)(frames / 2)));
    // The decoded audio is interleaved while TestAudio keeps one vector per channel: frame 10 of
    // channel 2 is at 10 x 4 + 2 = 42.
    const auto* decoded = static_cast<const float*>(ours.getData());
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < frames / 2; ++i)
            difference.channels[(size_t)ch][(size_t)i] =
                (double)decoded[i * 4 + ch] - reference.channels[(size_t)ch][(size_t)i];
    difference.write(folder.file("difference.wav"), 32);
    // The stop band is asked to be 150 dB down, well under the limit of -120 dB, so what the two
    // resamplers do differently near Nyquist does not leak into the measurement.
    MovieTools::run({"sox", "-D", folder.file("difference.wav").getFullPathName(),
                     folder.file("below20k.wav").getFullPathName(), "sinc", "-a", "150", "-20000"});
    const auto below = TestAudio::read(folder.file("below20k.wav"));
    ASSERT_EQ(below.frames(), frames / 2);
    for (int ch = 0; ch < 4; ++ch)
    {
        const auto level = rmsDecibels(below.channels[(size_t)ch], 0, (size_t)(frames / 2));
        // The unfiltered level is printed for information; the test judges the one below 20 kHz.
        std::printf("channel %d: difference below 20 kHz %.1f dBFS RMS, in all %.1f dBFS RMS\n", ch + 1,
                    level, rmsDecibels(difference.channels[(size_t)ch], 0, (size_t)(frames / 2)));
        EXPECT_LT(level, -120.0) << "channel " << ch + 1;
    }
}
} // namespace
} // namespace kalto

namespace kalto
{
namespace
{
// Files exported by another tool: ffmpeg muxes a test-pattern video with a 4-channel track.
struct Export
{
    // Also decides the container, because ffmpeg picks its muxer from the extension of the output
    // name.
    const char* name;
    // Given to ffmpeg as the audio encoder. A name starting with pcm also tells the tagging test
    // to expect the ambisonic layout from ffprobe.
    const char* codec;
    // True puts the movie box before the media, so a box inserted into it pushes the media along
    // and the chunk offsets have to follow.
    bool faststart;
    const char* raw; // what the decoded audio is compared as
};

// AAC is compared as 32-bit float, which is what FFmpeg's decoder produces, and 24-bit PCM as
// itself, so neither is rounded on the way.
const Export exports[] = {
    {"pcm.mov", "pcm_s24le", false, "s24le"}, {"pcm-faststart.mov", "pcm_s24le", true, "s24le"},
    {"aac.mov", "aac", false, "f32le"},       {"aac-faststart.mov", "aac", true, "f32le"},
    {"aac.mp4", "aac", false, "f32le"},       {"aac-faststart.mp4", "aac", true, "f32le"},
};

// Makes a file with the clip's video and one audio track per entry of audioInputs, which are names
// inside the folder. Returns false if the clip or the mux fails, so callers assert on it.
bool mux(const ScratchFolder& folder, const juce::File& output, const juce::StringArray& audioInputs,
         const char* codec, bool faststart)
{
    // The two-second clip is made once per folder and reused, so files muxed in the same test
    // share the same video packets.
    if (!folder.file("clip.mp4").existsAsFile() && !MovieTools::makeClip(folder.file("clip.mp4"), 2.0))
        return false;
    juce::StringArray command{"ffmpeg", "-v", "error", "-y", "-i", folder.file("clip.mp4").getFullPathName()};
    for (const auto& input : audioInputs)
        command.addArray({"-i", folder.file(input).getFullPathName()});
    command.addArray({"-map", "0:v"});
    // Input 0 is the clip, so the audio files count from 1: two of them are mapped as 1:a and 2:a
    // and become two separate tracks.
    for (int i = 0; i < audioInputs.size(); ++i)
        command.addArray({"-map", juce::String(i + 1) + ":a"});
    command.addArray({"-c:v", "copy", "-c:a", codec});
    if (faststart)
        command.addArray({"-movflags", "faststart"});
    // The output goes last because ffmpeg applies the options before a file name to that file.
    command.add(output.getFullPathName());
    // Starts as a failure, so a run that reports no exit code is not taken for a success.
    int exitCode = -1;
    MovieTools::run(command, &exitCode);
    return exitCode == 0;
}

// The box goes into the sound track's sample entry whether the movie box comes before the media (its
// chunk offsets then move) or after; the video and the decoded audio stay as they were. FFmpeg 5.1's
// AAC decoder calls any 4-channel layout quad whatever the box says, so only PCM is checked through
// ffprobe's layout; every file is checked by its box's bytes.
TEST(ConverterMovie, TagsOtherToolsFilesWithoutChangingTheirMedia)
{
    SKIP_WITHOUT_MOVIE_TOOLS();
    ScratchFolder folder;
    TestAudio::noise(4, 96000, 48000.0, 24, 0.2, 14).write(folder.file("ambix.wav"), 24);
    for (const auto& e : exports)
    {
        SCOPED_TRACE(e.name);
        const auto input = folder.file(e.name), output = folder.file(juce::String("tagged-") + e.name);
        ASSERT_TRUE(mux(folder, input, {"ambix.wav"}, e.codec, e.faststart));
        // Kept to show afterwards that tagging wrote to the new file and left its input alone.
        const auto inputBytes = MovieTools::bytes(input);

        const auto run = ConverterRun::run({"--tag-360", path(input), "-o", path(output)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(MovieTools::bytes(input) == inputBytes);
        // The growth is that of the one inserted box; the sizes of the boxes around it and the
        // chunk offsets are rewritten in place.
        EXPECT_EQ(output.getSize(), input.getSize() + 36);
        EXPECT_EQ(MovieTools::box(output, "SA3D"), spatialAudioBox(false));
        EXPECT_EQ(MovieTools::videoPackets(output), MovieTools::videoPackets(input));
        const auto audio = MovieTools::decodeAudio(output, e.raw);
        // Two failed decodes would both be empty and compare equal, so there has to be some audio
        // first.
        EXPECT_GT(audio.getSize(), 0u);
        EXPECT_TRUE(audio == MovieTools::decodeAudio(input, e.raw));
        const bool pcm = juce::String(e.codec).startsWith("pcm");
        // Works in both directions: the layout must be reported for PCM and must not be for AAC. A
        // version of FFmpeg that reads the box for AAC as well would fail here without any change
        // to the converter.
        EXPECT_EQ(MovieTools::audioStream(output).contains("channel_layout=ambisonic 1"), pcm);
    }
}

// Prepares one file per reason for refusal, then checks that each is turned down with a single
// line, exit code 1 and no new file in the folder.
TEST(ConverterMovie, RefusesFilesTheBoxCannotBeAddedToInOneLine)
{
    SKIP_WITHOUT_MOVIE_TOOLS();
    ScratchFolder folder;
    TestAudio::noise(4, 48000, 48000.0, 24, 0.2, 15).write(folder.file("ambix.wav"), 24);
    TestAudio::noise(2, 48000, 48000.0, 24, 0.2, 16).write(folder.file("stereo.wav"), 24);
    ASSERT_TRUE(mux(folder, folder.file("two-tracks.mov"), {"ambix.wav", "ambix.wav"}, "pcm_s24le", false));
    ASSERT_TRUE(mux(folder, folder.file("stereo.mov"), {"stereo.wav"}, "pcm_s24le", false));
    ASSERT_TRUE(mux(folder, folder.file("good.mov"), {"ambix.wav"}, "pcm_s24le", true));
    // Serves two purposes: it proves that good.mov is acceptable before damaged copies are made of
    // it, and its output is the case of a file that is already tagged.
    ASSERT_EQ(
        ConverterRun::run({"--tag-360", path(folder.file("good.mov")), "-o", path(folder.file("tagged.mov"))})
            .exitCode,
        0);
    const auto good = MovieTools::bytes(folder.file("good.mov"));
    // The movie box comes first in good.mov, so the missing 1000 bytes are taken from the media at
    // the end. The headers stay readable, and the loss shows only when box sizes are held against
    // the length of the file.
    folder.file("truncated.mov").replaceWithData(good.getData(), good.getSize() - 1000);
    // The movie box comes first (faststart): its first track claims a byte more than the movie holds.
    auto lying = good;
    // Built with an explicit length, because the file contains zero bytes that would end a C
    // string.
    const auto text = std::string(static_cast<const char*>(lying.getData()), lying.getSize());
    // A box starts with a 4-byte size followed by its 4-letter type, so the box begins 4 bytes
    // before the name found.
    const auto trak = text.find("trak") - 4;
    auto* size = static_cast<unsigned char*>(lying.getData()) + trak;
    // Start of the movie box plus its own big-endian size, which is the first byte after it.
    const auto movieEnd = text.find("moov") - 4 +
                          (size_t)juce::ByteOrder::bigEndianInt(static_cast<const char*>(lying.getData()) +
                                                                text.find("moov") - 4);
    // One byte past the parent's end is the smallest possible overrun. With a movie box of 2000
    // bytes at 32 and its track at 148, movieEnd is 2032, the most the track could claim is 1884,
    // and it claims 1885.
    const auto claimed = (juce::uint32)(movieEnd - trak + 1);
    // Sizes are stored with the high byte first, so the shifts run 24, 16, 8, 0: 1885 is written
    // as 00 00 07 5D.
    for (int i = 0; i < 4; ++i)
        size[i] = (unsigned char)(claimed >> (24 - 8 * i));
    folder.file("lying.mov").replaceWithData(lying.getData(), lying.getSize());
    folder.file("not-a-movie.mov").replaceWithText("not a movie at all, just text");

    // Each reason is matched as a part of the message. The one for the track box stops before the
    // byte position, which depends on how ffmpeg laid out the file.
    const struct
    {
        const char* input;
        const char* reason;
    } cases[] = {
        {"two-tracks.mov", "the file has 2 audio tracks; it must have exactly one"},
        {"stereo.mov", "the audio track has 2 channels; the spatial-audio box needs 4"},
        {"tagged.mov", "the audio track already has a spatial-audio box"},
        {"truncated.mov", "the file is truncated"},
        {"lying.mov", "the 'trak' box at byte"},
        {"not-a-movie.mov", "not a QuickTime or MP4 file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        // Taken anew for each case, so a leftover is blamed on the run that made it.
        const auto before = folder.names();
        const auto run =
            ConverterRun::run({"--tag-360", path(folder.file(c.input)), "-o", path(folder.file("out.mp4"))});
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.errorLines().size(), 1) << run.err;
        EXPECT_TRUE(run.errorLines()[0].contains(c.reason)) << run.err;
        EXPECT_EQ(folder.names(), before);
    }
}
} // namespace
} // namespace kalto

namespace kalto
{
namespace
{
// The camera's video goes in packet for packet (ffmpeg's framemd5 of the stream copy is the same),
// its own audio is dropped for ours, and the spherical-video side data ffprobe reports is kept or,
// with --spherical, added.
TEST(ConverterMovie, MuxesTheCamerasVideoUntouchedBesideTheTake)
{
    SKIP_WITHOUT_MOVIE_TOOLS();
    ScratchFolder folder;
    TestAudio::noise(4, 96000, 48000.0, 24, 0.2, 17).write(folder.file("take.wav"), 24);
    TestAudio::noise(2, 96000, 48000.0, 24, 0.2, 18).write(folder.file("camera.wav"), 24);
    // The camera file has stereo AAC sound of its own, so the test can tell whether that track is
    // really replaced.
    ASSERT_TRUE(mux(folder, folder.file("camera.mp4"), {"camera.wav"}, "aac", true));
    const auto take = path(folder.file("take.wav"));
    // The same take converted to .wav gives the sound each of the movies below must contain.
    ASSERT_EQ(ConverterRun::run({take, "-o", path(folder.file("take-out.wav"))}).exitCode, 0);

    // plain gets no spherical flag, marked gets it from --spherical, and kept is made from marked
    // without the option, so its flag can only have come through from the source video.
    const auto plain = folder.file("plain.mov"), marked = folder.file("marked.mov"),
               kept = folder.file("kept.mov");
    auto run = ConverterRun::run({take, "--video", path(folder.file("camera.mp4")), "-o", path(plain)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // No warning is expected: 96000 frames at 48000 Hz last 2.00 s, as long as the clip.
    EXPECT_EQ(run.err, "");
    run = ConverterRun::run(
        {take, "--video", path(folder.file("camera.mp4")), "--spherical", "-o", path(marked)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = ConverterRun::run({take, "--video", path(marked), "-o", path(kept)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The second version of the metadata ('sv3d' in the sample entry), as FFmpeg writes it into MP4.
    int exitCode = -1;
    // -strict unofficial is what makes FFmpeg write the spherical boxes into an MP4 file.
    MovieTools::run({"ffmpeg", "-v", "error", "-i", marked.getFullPathName(), "-map", "0:v", "-c", "copy",
                     "-strict", "unofficial", folder.file("camera-v2.mp4").getFullPathName()},
                    &exitCode);
    ASSERT_EQ(exitCode, 0);
    // Without the box in the source, the comparison below could hold between two empty results and
    // prove nothing.
    ASSERT_TRUE(MovieTools::box(folder.file("camera-v2.mp4"), "sv3d").getSize() > 0);
    const auto keptV2 = folder.file("kept-v2.mov");
    run = ConverterRun::run({take, "--video", path(folder.file("camera-v2.mp4")), "-o", path(keptV2)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(MovieTools::box(keptV2, "sv3d") == MovieTools::box(folder.file("camera-v2.mp4"), "sv3d"));

    const auto cameraPackets = MovieTools::videoPackets(folder.file("camera.mp4"));
    // Guards against an empty packet listing, which would equal another empty one in the loop.
    ASSERT_TRUE(cameraPackets.contains("\n"));
    const auto ourAudio = MovieTools::decodeAudio(folder.file("take-out.wav"), "s24le");
    // kept and keptV2 have been through more than one mux, yet they are held to the packets of the
    // original camera file.
    for (const auto& output : {plain, marked, kept, keptV2})
    {
        SCOPED_TRACE(output.getFileName());
        EXPECT_EQ(MovieTools::videoPackets(output), cameraPackets);
        EXPECT_EQ(MovieTools::audioStream(output),
                  "sample_rate=48000\nchannels=4\nchannel_layout=ambisonic 1\n");
        EXPECT_TRUE(MovieTools::decodeAudio(output, "s24le") == ourAudio);
        const auto streams = MovieTools::streams(output);
        juce::StringArray types;
        for (const auto& line : juce::StringArray::fromLines(streams))
            if (line.startsWith("codec_type="))
                types.add(line);
        // Exactly one video and one audio stream, in that order, so a surviving camera track would
        // show as a third entry.
        EXPECT_EQ(types, juce::StringArray({"codec_type=video", "codec_type=audio"}));
        // plain is the control: neither the converter nor ffprobe may report a projection that
        // nobody asked for.
        const bool spherical = output != plain;
        EXPECT_EQ(streams.contains("side_data_type=Spherical Mapping\nprojection=equirectangular"), spherical)
            << streams;
    }

    // Marking a video that is marked is refused, and leaves nothing behind.
    const auto before = folder.names();
    run = ConverterRun::run(
        {take, "--video", path(marked), "--spherical", "-o", path(folder.file("twice.mov"))});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorLines().size(), 1) << run.err;
    EXPECT_TRUE(run.errorLines()[0].contains("already has spherical metadata")) << run.err;
    EXPECT_EQ(folder.names(), before);
}

// A difference in length is a warning and the output is still written; a file without video is an
// error and nothing is written.
TEST(ConverterMovie, WarnsWhenTheVideoAndTheTakeDifferInLengthAndRefusesAudioAsVideo)
{
    SKIP_WITHOUT_MOVIE_TOOLS();
    ScratchFolder folder;
    // 48000 frames at 48000 Hz are 1.00 s against the clip's 2.00 s, the two figures the warning
    // has to name.
    TestAudio::noise(4, 48000, 48000.0, 24, 0.2, 19).write(folder.file("take.wav"), 24);
    ASSERT_TRUE(MovieTools::makeClip(folder.file("clip.mp4"), 2.0));
    const auto take = path(folder.file("take.wav"));

    auto run = ConverterRun::run(
        {take, "--video", path(folder.file("clip.mp4")), "-o", path(folder.file("out.mov"))});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.errorLines(),
              juce::StringArray({"kalto-convert: warning: the video is 2.00 s long and the take "
                                 "1.00 s; the audio starts with the video's first frame"}))
        << run.err;
    // The longer video is not cut to the length of the take: all its packets are there.
    EXPECT_EQ(MovieTools::videoPackets(folder.file("out.mov")),
              MovieTools::videoPackets(folder.file("clip.mp4")));

    const auto before = folder.names();
    // The take itself is given as the video, a readable file that holds nothing but sound.
    run = ConverterRun::run({take, "--video", take, "-o", path(folder.file("none.mov"))});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorLines().size(), 1) << run.err;
    // Matched at its end, because the message starts with a path in a scratch folder.
    EXPECT_TRUE(run.errorLines()[0].endsWith("take.wav' has no video stream")) << run.err;
    EXPECT_EQ(folder.names(), before);
}
} // namespace
} // namespace kalto

namespace kalto
{
namespace
{
// The stereo bed follows the four ambiX channels; the box then says 6 channels with the head-locked
// bit. FFmpeg 5.1 reads only plain ambisonics from the box, so the bed is checked by its bytes and
// its samples.
TEST(ConverterMovie, HeadLockedStereoBecomesChannelsFiveAndSix)
{
    SKIP_WITHOUT_MOVIE_TOOLS();
    ScratchFolder folder;
    TestAudio::noise(4, 24000, 48000.0, 24, 0.2, 20).write(folder.file("take.wav"), 24);
    const auto bed = TestAudio::noise(2, 24000, 48000.0, 24, 0.2, 21);
    bed.write(folder.file("bed.wav"), 24);
    // This bed and the next each break one condition, the sample rate here and the length, by a
    // single frame, below. The take itself serves as the bed with four channels instead of two.
    TestAudio::noise(2, 24000, 44100.0, 24, 0.2, 22).write(folder.file("bed-44k.wav"), 24);
    TestAudio::noise(2, 23999, 48000.0, 24, 0.2, 23).write(folder.file("bed-short.wav"), 24);
    const auto take = path(folder.file("take.wav"));
    // Reference for the first four channels: adding a bed must not alter them.
    ASSERT_EQ(ConverterRun::run({take, "-o", path(folder.file("take-out.wav"))}).exitCode, 0);

    const auto mov = folder.file("out.mov");
    const auto run =
        ConverterRun::run({take, "--head-locked", path(folder.file("bed.wav")), "-o", path(mov)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(MovieTools::box(mov, "SA3D"), spatialAudioBox(true));
    EXPECT_TRUE(MovieTools::audioStream(mov).contains("channels=6"));

    const auto six = MovieTools::decodeAudio(mov, "s24le");
    const auto four = MovieTools::decodeAudio(folder.file("take-out.wav"), "s24le");
    const auto two = MovieTools::decodeAudio(folder.file("bed.wav"), "s24le");
    ASSERT_EQ(six.getSize(), (size_t)24000 * 6 * 3);
    // 24000 x 12 bytes for the ambiX part plus 24000 x 6 for the bed make 24000 x 18. This also
    // keeps the memcmp calls below inside their buffers.
    ASSERT_EQ(four.getSize() + two.getSize(), six.getSize());
    bool same = true;
    // A frame of six 24-bit channels is 18 bytes: 12 of ambiX, then 6 of the bed. Frame 2 starts
    // at byte 36, and its bed at byte 48 must equal the bed file from byte 12. The bed is compared
    // with its input file, so it has to pass through unprocessed. The loop stops at the first
    // difference.
    for (size_t frame = 0; frame < 24000 && same; ++frame)
        same = std::memcmp(six.begin() + frame * 18, four.begin() + frame * 12, 12) == 0 &&
               std::memcmp(six.begin() + frame * 18 + 12, two.begin() + frame * 6, 6) == 0;
    EXPECT_TRUE(same);

    // A wrong rate, a wrong length and a wrong channel count are refused with the same opening
    // words, exit code 1 and an unchanged folder.
    for (const char* bad : {"bed-44k.wav", "bed-short.wav", "take.wav"})
    {
        SCOPED_TRACE(bad);
        const auto before = folder.names();
        const auto refused = ConverterRun::run(
            {take, "--head-locked", path(folder.file(bad)), "-o", path(folder.file("bad.mov"))});
        EXPECT_EQ(refused.exitCode, 1);
        ASSERT_EQ(refused.errorLines().size(), 1) << refused.err;
        EXPECT_TRUE(refused.errorLines()[0].contains("the head-locked stereo")) << refused.err;
        EXPECT_EQ(folder.names(), before);
    }
}
} // namespace
} // namespace kalto

namespace kalto
{
namespace
{
// The muxer's own file handle and buffers go with the temporary file when a run is stopped.
TEST(ConverterMovie, InterruptedMuxLeavesNothingBehind)
{
    SKIP_WITHOUT_MOVIE_TOOLS();
    ScratchFolder folder;
    // Twenty seconds of sound and a clip of equal length, so there is no length warning to add a
    // second line to the error output checked below.
    TestAudio::noise(4, 48000 * 20, 48000.0, 16, 0.2, 24).write(folder.file("long.wav"), 16);
    ASSERT_TRUE(MovieTools::makeClip(folder.file("clip.mp4"), 20.0));
    const auto before = folder.names();

    ConverterRun::Options options;
    options.signal = SIGINT;
    options.watchFolder = folder.get();
    // The signal waits for the temporary file to appear, so the interruption falls while there is
    // something to clean up and not before the output was opened.
    options.signalWhenFileAppears = ".part";
    // Single-sample blocks keep the conversion busy long enough to be interrupted mid-way.
    const auto run =
        ConverterRun::run({path(folder.file("long.wav")), "--video", path(folder.file("clip.mp4")), "-o",
                           path(folder.file("out.mov")), "--block-size", "1"},
                          options);
    // 128 plus 2, the number of SIGINT, as shells report a program stopped by it.
    EXPECT_EQ(run.exitCode, 130);
    ASSERT_EQ(run.errorLines().size(), 1) << run.err;
    // Neither the temporary file nor out.mov may remain, and the two inputs must still be there.
    EXPECT_EQ(folder.names(), before);
}
} // namespace
} // namespace kalto
