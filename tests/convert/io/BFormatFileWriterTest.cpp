/*
 * Puts known samples through the four-channel writer into a scratch folder, then examines what
 * reached the disk: the samples read back, the raw header bytes, the folder's listing or the space
 * allocated. Each test opens a file, writes to it and ends with commit or discard; until the
 * commit the audio sits under a temporary name beside the target. The rounding test works out its
 * expected steps with plain scalar code and repeats the same write under several vector level
 * limits. That limit is set outside the writer and outlives it, so the test raises it again after
 * each write.
 */
#include "io/BFormatFileWriter.h"
#include "convert/ScratchFolder.h"
#include "convert/TestAudio.h"
#include "dsp/VectorKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace kalto
{
namespace
{
using SampleFormat = ConversionSettings::SampleFormat;

// All four channels carry the same samples, so the writer's clip count comes to four times that of
// one channel.
juce::AudioBuffer<double> bufferOf(const std::vector<double>& samples)
{
    juce::AudioBuffer<double> buffer(4, (int)samples.size());
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < (int)samples.size(); ++i)
            buffer.setSample(ch, i, samples[(size_t)i]);
    return buffer;
}

// The plain rounding the writer's lane-friendly quantiser must reproduce: nearest step, ties to even,
// clipped to the format's range, NaN as silence.
double referenceStep(double x, int bits, int& clipped)
{
    // At 16 bits the scale is 32768, so the steps run from -32768 to 32767. nearbyint follows the
    // current rounding mode, by default ties to even: 1.5 and 2.5 steps both give 2.
    const double scale = std::ldexp(1.0, bits - 1);
    const double v = std::nearbyint(x * scale);
    // The range is tested after rounding, so a value clips only if its rounded step lies outside.
    // At 16 bits 32767.5 steps rounds to 32768 and counts as clipped, while -32768.5 rounds to the
    // even -32768 and does not.
    if (v > scale - 1.0)
        return ++clipped, scale - 1.0;
    if (v < -scale)
        return ++clipped, -scale;
    // NaN fails both comparisons above and so arrives here without being counted; the infinities
    // were clipped and counted.
    return std::isnan(v) ? 0.0 : v;
}

class IntegerRounding : public testing::TestWithParam<std::pair<SampleFormat, int>>
{
};

TEST_P(IntegerRounding, MatchesNearestStepTiesToEvenAndClipsAtFullScale)
{
    const auto [format, bits] = GetParam();
    // One step of the format, the reciprocal of the scale in referenceStep: 1/32768 at 16 bits. It
    // is a power of two, so dividing by it is exact.
    const double lsb = std::ldexp(1.0, 1 - bits);
    const double inf = std::numeric_limits<double>::infinity();
    // Ties either way, the last values that round inside the range and the first that do not, and
    // values far outside it.
    std::vector<double> samples{0.0,
                                -0.0,
                                0.4 * lsb,
                                0.5 * lsb,
                                0.6 * lsb,
                                1.5 * lsb,
                                2.5 * lsb,
                                -0.5 * lsb,
                                -1.5 * lsb,
                                -2.5 * lsb,
                                -0.6 * lsb,
                                1.0 - 1.5 * lsb,
                                1.0 - lsb,
                                1.0 - 0.5 * lsb,
                                std::nextafter(1.0 - 0.5 * lsb, 0.0),
                                1.0,
                                -1.0,
                                -1.0 - 0.5 * lsb,
                                std::nextafter(-1.0 - 0.5 * lsb, -2.0),
                                -1.5,
                                1e300,
                                -1e300,
                                inf,
                                -inf,
                                std::numeric_limits<double>::quiet_NaN()};
    // The fixed seed gives the same samples on each run, so a failure can be repeated.
    juce::Random random(7);
    // Even indexes spread over -1.1 to 1.1, so some of them clip. Odd ones are a thousand times
    // smaller, within about 36 steps of zero at 16 bits, where an error of one step weighs most.
    for (int i = 0; i < 2000; ++i)
        samples.push_back((random.nextDouble() * 2.2 - 1.1) * (i % 2 == 0 ? 1.0 : 1e-3));

    int expectedClips = 0;
    std::vector<double> expected;
    for (double x : samples)
        expected.push_back(referenceStep(x, bits, expectedClips));

    // Every vector width the machine has must give the same steps, count and packed bytes.
    using Level = kalto::VectorKernels::Level;
    for (auto level : {Level::baseline, Level::avx2, Level::avx512})
    {
        SCOPED_TRACE("vector level " + std::to_string((int)level));
        kalto::VectorKernels::limitLevel(level);
        ScratchFolder folder;
        BFormatFileWriter writer;
        ASSERT_TRUE(writer.open(folder.file("out.wav"), 48000.0, format).wasOk());
        const bool wroteAll = writer.write(bufferOf(samples), 0, (int)samples.size()).wasOk();
        // Raised again before the result is asserted, because a failed ASSERT leaves the function
        // at once and the tests after it would run under the lower limit.
        kalto::VectorKernels::limitLevel(Level::avx512);
        ASSERT_TRUE(wroteAll);
        // expectedClips was counted over one channel's samples, and the buffer repeats them in
        // four.
        EXPECT_EQ(writer.getClippedSamples(), 4 * expectedClips);
        ASSERT_TRUE(writer.commit(false).wasOk());

        const auto written = TestAudio::read(folder.file("out.wav"));
        ASSERT_EQ(written.bits, bits);
        // Dividing by lsb turns a sample read back into its whole step number, so the comparison
        // needs no tolerance.
        for (size_t ch = 0; ch < 4; ++ch)
            for (size_t i = 0; i < samples.size(); ++i)
                ASSERT_EQ(written.channels[ch][i] / lsb, expected[i])
                    << "sample " << i << " = " << samples[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, IntegerRounding,
                         testing::Values(std::make_pair(SampleFormat::int16, 16),
                                         std::make_pair(SampleFormat::int24, 24)),
                         [](const auto& info) { return "int" + std::to_string(info.param.second); });

// The second value of the pair is the format code expected in the header, 1 for PCM and 3 for
// float, not a bit depth as in IntegerRounding.
class WavHeader : public testing::TestWithParam<std::pair<SampleFormat, int>>
{
};

TEST_P(WavHeader, IsExtensibleWithNoSpeakerPositions)
{
    ScratchFolder folder;
    const auto file = folder.file("out.wav");
    BFormatFileWriter writer;
    ASSERT_TRUE(writer.open(file, 48000.0, GetParam().first).wasOk());
    ASSERT_TRUE(writer.write(bufferOf({0.1, -0.1}), 0, 2).wasOk());
    ASSERT_TRUE(writer.commit(false).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    // The chunks of a WAV file start after 12 bytes: "RIFF", the size and "WAVE".
    size_t fmt = 12;
    // Each chunk opens with a 4-byte name and a 4-byte size that leaves out those 8 bytes, hence
    // the 8 added per jump. Other chunks may come before the format, so its place is searched for
    // rather than assumed.
    while (fmt + 8 < bytes.getSize() && std::memcmp(data + fmt, "fmt ", 4) != 0)
        fmt += 8 + juce::ByteOrder::littleEndianInt(data + fmt + 4);
    // 48 is the 8-byte chunk head plus the 40 bytes of an extensible format, which keeps the reads
    // below inside the file. A search that found nothing fails here too.
    ASSERT_LT(fmt + 48, bytes.getSize());

    const auto* chunk = data + fmt + 8;
    EXPECT_EQ(juce::ByteOrder::littleEndianShort(chunk), 0xfffe);                 // WAVE_FORMAT_EXTENSIBLE
    EXPECT_EQ(juce::ByteOrder::littleEndianShort(chunk + 2), 4);                  // channels
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(chunk + 20), 0u);                  // channel mask
    // The sub-format is a 16-byte identifier whose first two bytes hold the classic format code.
    EXPECT_EQ(juce::ByteOrder::littleEndianShort(chunk + 24), GetParam().second); // sub-format

    const auto readBack = TestAudio::read(file);
    EXPECT_EQ(readBack.channels.size(), 4u);
    EXPECT_EQ(readBack.frames(), 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavHeader,
                         testing::Values(std::pair{SampleFormat::int24, 1},
                                         std::pair{SampleFormat::float32, 3}),
                         [](const auto& info)
                         { return std::string(info.param.second == 1 ? "PCM" : "Float"); });

TEST(BFormatFileWriter, UnfinishedOutputStaysHiddenAndAnOutputThatAppearedMeanwhileIsKept)
{
    ScratchFolder folder;
    const auto target = folder.file("out.flac");
    BFormatFileWriter writer;
    ASSERT_TRUE(writer.open(target, 44100.0, SampleFormat::int24).wasOk());
    ASSERT_TRUE(writer.write(bufferOf({0.25, 0.5}), 0, 2).wasOk());

    // Listed before the commit: only the temporary may be there, hidden by its leading dot.
    const auto names = folder.names();
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].startsWith(".out.flac.") && names[0].endsWith(".part")) << names[0];
    EXPECT_FALSE(target.exists());

    // The target appears after open, so a check made only at opening would miss it. The commit has
    // to fail, leave the other text alone and remove its own temporary.
    target.replaceWithText("written by someone else meanwhile");
    EXPECT_FALSE(writer.commit(false).wasOk());
    EXPECT_EQ(target.loadFileAsString(), "written by someone else meanwhile");
    EXPECT_EQ(folder.names(), juce::StringArray({"out.flac"}));
}

TEST(BFormatFileWriter, DiscardLeavesNothingBehind)
{
    ScratchFolder folder;
    BFormatFileWriter writer;
    ASSERT_TRUE(writer.open(folder.file("out.aiff"), 48000.0, SampleFormat::int16).wasOk());
    ASSERT_TRUE(writer.write(bufferOf({0.25}), 0, 1).wasOk());
    writer.discard();
    EXPECT_EQ(folder.names().size(), 0);
}

// Space reserved for a longer take than was written goes back to the disk when the file is saved,
// and the file holds just what was written, in every container that takes a reservation.
TEST(BFormatFileWriter, SpaceReservedBeyondTheTakeIsReturned)
{
    for (const char* name : {"out.wav", "out.aiff"})
    {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        BFormatFileWriter writer;
        ASSERT_TRUE(writer.open(folder.file(name), 48000.0, SampleFormat::int24).wasOk());
        // 100000 frames of four 24-bit channels: 1.2 MB.
        writer.reserve(100000);
        // 1000 frames take 12 kB, a hundredth of the reservation, so space that was kept would
        // show clearly.
        std::vector<double> samples(1000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5 * std::sin(0.01 * (double)i);
        ASSERT_TRUE(writer.write(bufferOf(samples), 0, (int)samples.size()).wasOk());
        ASSERT_TRUE(writer.commit(false).wasOk());

        // st_blocks counts allocated space in units of 512 bytes. The file size alone could look
        // right while reserved blocks past the end were still held; 64 KiB leaves room for the
        // header and the file system's own rounding.
        struct stat saved;
        ASSERT_EQ(::stat(folder.file(name).getFullPathName().toRawUTF8(), &saved), 0);
        EXPECT_LT((juce::int64)saved.st_blocks * 512, 64 * 1024) << "of " << saved.st_size << " bytes";
        const auto read = TestAudio::read(folder.file(name));
        ASSERT_EQ(read.channels.size(), 4u);
        EXPECT_EQ(read.channels[0].size(), samples.size());
    }
}
} // namespace
} // namespace kalto
