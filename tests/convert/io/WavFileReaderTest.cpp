// The WAV reader believes the file over its header, and refuses what it cannot read with the reason.

#include "convert/ScratchFolder.h"
#include "io/WavFileReader.h"
#include "convert/WavFixture.h"
#include "dsp/VectorKernels.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace kalto
{
namespace
{
// Reads from frame start into one vector per channel, the planar layout in which the fixtures keep
// their samples, so both can be indexed alike.
std::vector<std::vector<double>> readAll(WavFileReader& reader, juce::int64 start, int frames)
{
    std::vector<std::vector<double>> out((size_t)reader.getNumChannels(),
                                         std::vector<double>((size_t)frames));
    std::vector<double*> pointers;
    // The channel vectors already have their full size, so the pointers taken here stay valid
    // during the read.
    for (auto& c : out)
        pointers.push_back(c.data());
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
    // failed read the vectors are still returned, and the caller's comparison goes on.
    EXPECT_TRUE(reader.read(pointers.data(), start, frames).wasOk());
    return out;
}

struct LengthCase
{
    const char* name;
    // Changes the fixture's settings before the file is written; an empty function leaves the file
    // intact.
    std::function<void(WavFixture&)> damage;
    int expectedFrames;            // -1: the file is refused
    const char* expectedInMessage; // in the warning, or the error when refused; nullptr: no warning
};

// 1000 frames of 4-channel 16-bit audio (8 bytes a frame) before any damage.
const LengthCase lengthCases[] = {
    {"Intact", [](WavFixture&) {}, 1000, nullptr},
    {"CutMidFrame", [](WavFixture& f) { f.cutAt = f.dataOffset() + 8 * 400 + 5; }, 400,
     "header says 1000 frames but the file holds 400"},
    {"SizeFieldZero", [](WavFixture& f) { f.dataSizeField = 0u; }, 1000, "is 0"},
    {"SizeFieldAllOnes", [](WavFixture& f) { f.dataSizeField = 0xffffffffu; }, 1000, "is 0xFFFFFFFF"},
    {"AllOnesAndCut",
     [](WavFixture& f) { f.dataSizeField = 0xffffffffu, f.cutAt = f.dataOffset() + 8 * 700 + 3; }, 700,
     "0xFFFFFFFF"},
    // A chunk after the data is no audio, whatever the data's size field.
    {"ChunkAfterData", [](WavFixture& f) { f.afterData = WavFixture::chunk("LIST", "INFOISFT\4\0\0\0abc"); },
     1000, nullptr},
    // A size field shorter than the data is believed: what follows may be another chunk.
    {"ShorterSizeField", [](WavFixture& f) { f.dataSizeField = 8 * 600; }, 600, nullptr},
    {"Rf64", [](WavFixture& f) { f.container = WavFixture::Container::rf64; }, 1000, nullptr},
    {"Rf64Cut",
     [](WavFixture& f) { f.container = WavFixture::Container::rf64, f.cutAt = f.dataOffset() + 8 * 10; }, 10,
     "header says 1000 frames but the file holds 10"},
    // What cannot be read is refused with the reason.
    {"Compressed", [](WavFixture& f) { f.formatTag = 2; }, -1, "compressed audio (WAVE format 0x0002)"},
    {"TwelveBitSamples", [](WavFixture& f) { f.bits = 12; }, -1, "12-bit integer samples"},
    {"SixteenBitFloat", [](WavFixture& f) { f.bits = 16, f.isFloat = true; }, -1, "16-bit floating-point"},
    {"NoData", [](WavFixture& f) { f.cutAt = f.dataOffset() - 8; }, -1, "no audio data"},
    {"CutInsideFmt", [](WavFixture& f) { f.cutAt = 30; }, -1, "ends inside its 'fmt ' chunk"},
};

// GoogleTest finds this function by argument lookup, so it must stay in the namespace of
// LengthCase. A failing case is then shown by its name and not as raw bytes.
void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class WavFileReaderLength : public testing::TestWithParam<LengthCase>
{
};

// Only whole frames count after a cut. CutMidFrame, for example, leaves 3205 bytes of audio, which
// is 400 frames of 8 bytes and 5 bytes that belong to no complete frame.
TEST_P(WavFileReaderLength, ReadsTheFramesPresentOrNamesWhyNot)
{
    ScratchFolder folder;
    WavFixture fixture;
    fixture.audio = TestAudio::noise(4, 1000, 48000.0, 16, 0.5, 3);
    // The damage has to come before write, because it sets fields from which the fixture makes the
    // file.
    GetParam().damage(fixture);
    fixture.write(folder.file("in.wav"));

    juce::String error;
    auto reader = WavFileReader::open(folder.file("in.wav"), error);
    // A refusal is a null reader with the reason in error. There is nothing to read from, so the
    // case ends inside this branch.
    if (GetParam().expectedFrames < 0)
    {
        EXPECT_EQ(reader, nullptr);
        EXPECT_TRUE(error.contains(GetParam().expectedInMessage)) << error;
        return;
    }
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->getLengthInFrames(), GetParam().expectedFrames);
    if (GetParam().expectedInMessage == nullptr)
        EXPECT_EQ(reader->getWarning(), "");
    else
        EXPECT_TRUE(reader->getWarning().contains(GetParam().expectedInMessage)) << reader->getWarning();

    // The frames that survive must be unchanged. They can be compared with the start of the
    // fixture's audio because the damage alters the file's fields and length, not those samples.
    const int n = GetParam().expectedFrames;
    const auto samples = readAll(*reader, 0, n);
    for (size_t c = 0; c < 4; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(samples[c][(size_t)i], fixture.audio.channels[c][(size_t)i]) << c << " " << i;
}

// The case names become part of the test names, so each must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, WavFileReaderLength, testing::ValuesIn(lengthCases),
                         [](const testing::TestParamInfo<LengthCase>& info)
                         { return std::string(info.param.name); });

TEST(WavFileReader, ReadsEverySampleFormatExactly)
{
    ScratchFolder folder;
    for (const auto& [bits, isFloat] : std::vector<std::pair<int, bool>>{
             {8, false}, {16, false}, {24, false}, {32, false}, {32, true}, {64, true}})
    {
        WavFixture fixture;
        // 64-bit floats carry values no 32-bit float holds.
        fixture.audio =
            TestAudio::noise(2, 300, 44100.0, isFloat ? 32 : std::min(bits, 24), 0.9, (juce::uint32)bits);
        // Between 0.5 and 1, neighbouring 32-bit floats are about 6e-8 apart, so a step of 1e-12
        // is lost if such a sample passes through one on its way. The exact comparison below would
        // then fail.
        if (bits == 64)
            for (auto& c : fixture.audio.channels)
                for (auto& s : c)
                    s += 1.0e-12;
        fixture.bits = bits;
        fixture.isFloat = isFloat;
        // The letter keeps the two 32-bit formats in separate files, f32i.wav and f32f.wav.
        const auto file = folder.file("f" + juce::String(bits) + (isFloat ? "f" : "i") + ".wav");
        fixture.write(file);

        juce::String error;
        auto reader = WavFileReader::open(file, error);
        ASSERT_NE(reader, nullptr) << bits << " " << error;
        EXPECT_EQ(reader->getSampleRate(), 44100.0);
        EXPECT_EQ(reader->isFloatingPoint(), isFloat);
        // Starting at frame 100 tests the seek with each sample size as well as the decoding: in
        // the 24-bit stereo file the read begins 600 bytes into the audio.
        const auto samples = readAll(*reader, 100, 200);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 200; ++i)
                ASSERT_EQ(samples[c][i], fixture.audio.channels[c][i + 100]) << bits << " " << c << " " << i;
    }
}

// Four-channel 24-bit files, the usual A-format, are decoded in vector lanes where the machine has
// them; every width must give the plain loop's values, including the extreme codes and the frames
// left over past the last whole group.
TEST(WavFileReader, ReadsFourChannel24BitExactlyAtEveryVectorWidth)
{
    ScratchFolder folder;
    WavFixture fixture;
    // The read below starts at frame 1, 12 bytes into the audio, and takes 202 frames. That is no
    // multiple of 4, 8 or 16, so groups of those sizes leave some over: with eight, 25 groups and
    // two frames.
    fixture.audio = TestAudio::noise(4, 203, 48000.0, 24, 0.9, 5);
    // These three samples are the codes 0x800000, 0x7fffff and 0xffffff: the lowest, the highest
    // and -1, which would come out near +2 if its sign were lost. The last is at frame 201, among
    // the frames left over from groups of 4, 8 or 16.
    fixture.audio.channels[0][3] = -1.0;
    fixture.audio.channels[3][4] = 8388607.0 / 8388608.0;
    fixture.audio.channels[1][201] = -1.0 / 8388608.0;
    fixture.bits = 24;
    const auto file = folder.file("a-format.wav");
    fixture.write(file);

    using Level = kalto::VectorKernels::Level;
    for (auto level : {Level::baseline, Level::avx2, Level::avx512})
    {
        juce::String error;
        auto reader = WavFileReader::open(file, error);
        ASSERT_NE(reader, nullptr) << error;
        kalto::VectorKernels::limitLevel(level);
        const auto samples = readAll(*reader, 1, 202);
        // The limit is raised again before the comparison. It is set through a static call and
        // outlasts the reader, and a failed ASSERT below leaves the test at once, which would
        // carry a lower limit into later tests.
        kalto::VectorKernels::limitLevel(Level::avx512);
        for (size_t c = 0; c < 4; ++c)
            for (size_t i = 0; i < 202; ++i)
                ASSERT_EQ(samples[c][i], fixture.audio.channels[c][i + 1])
                    << (int)level << " " << c << " " << i;
    }
}

// A plain RIFF above 4 GiB whose sizes wrapped: a sparse file holds the 4 GiB of silence cheaply,
// with known frames at its very end.
TEST(WavFileReader, TakesAWrappedLengthFromTheFileSize)
{
    ScratchFolder folder;
    const auto file = folder.file("long.wav");
    WavFixture fixture;
    // With no frames, the fixture writes just what comes before the audio; the audio itself is
    // added further down.
    fixture.audio = TestAudio::noise(4, 0, 48000.0, 16, 0.5, 1);
    const juce::int64 frames = ((juce::int64)1 << 29) + 1000; // 4 GiB + 8000 bytes of 4 x 16 bits
    // The product is 2^32 + 8000 and the cast keeps its low 32 bits, 8000. Going by this field,
    // the file would hold just 1000 frames.
    fixture.dataSizeField = (juce::uint32)(frames * 8);
    fixture.write(file);

    // The tail is first written as a WAV of its own, so that the fixture does the encoding. Its
    // audio bytes are then copied from behind that file's header.
    const auto tail = TestAudio::noise(4, 1000, 48000.0, 16, 0.5, 9);
    WavFixture tailBytes;
    tailBytes.audio = tail;
    tailBytes.write(folder.file("tail.wav"));
    juce::MemoryBlock tailData;
    folder.file("tail.wav").loadFileAsData(tailData);

    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // ftruncate lengthens the file to its full size, and the gap reads as zeros. The 8000 bytes of
    // tail, 1000 frames of 8, then go in so that they finish exactly at that end.
    const auto end = fixture.dataOffset() + frames * 8;
    ASSERT_EQ(::ftruncate(fd, (off_t)end), 0);
    ASSERT_EQ(
        ::pwrite(fd, (const char*)tailData.getData() + tailBytes.dataOffset(), 8000, (off_t)(end - 8000)),
        8000);
    ::close(fd);

    juce::String error;
    auto reader = WavFileReader::open(file, error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->getLengthInFrames(), frames);
    EXPECT_TRUE(reader->getWarning().contains("wrapped past 4 GiB")) << reader->getWarning();
    EXPECT_TRUE(reader->getWarning().contains(juce::String(frames))) << reader->getWarning();

    // The first of these frames is number 2^29, exactly 4 GiB into the audio. A byte offset kept
    // in 32 bits would wrap to the start and return silence, which the comparison with the noise
    // catches.
    const auto samples = readAll(*reader, frames - 1000, 1000);
    for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(samples[c], tail.channels[c]);
}

TEST(WavFileReader, CarriesBextAndIxml)
{
    ScratchFolder folder;
    WavFixture fixture;
    fixture.audio = TestAudio::noise(1, 10, 48000.0, 16, 0.5, 1);
    // The time reference 0x123456789 needs more than 32 bits, so the test fails if either half of
    // the 64-bit value is lost.
    fixture.bext = WavFixture::bextPayload("Scene 4 take 2", "Recorder X", 0x123456789ull,
                                           "A=PCM,F=48000,W=24,M=mono,T=recorder\r\n");
    // Adding '\0' as a character puts a real zero byte at the end of the chunk. The text expected
    // below stops before it.
    fixture.ixml = std::string("<?xml version=\"1.0\"?><BWFXML><SCENE>4</SCENE></BWFXML>") + '\0';
    fixture.write(folder.file("in.wav"));

    juce::String error;
    auto reader = WavFileReader::open(folder.file("in.wav"), error);
    ASSERT_NE(reader, nullptr) << error;
    const auto& m = reader->getMetadata();
    EXPECT_TRUE(m.hasBext);
    EXPECT_EQ(m.description, "Scene 4 take 2");
    EXPECT_EQ(m.originator, "Recorder X");
    // The reference, date and time are not arguments of the bextPayload call above; they are
    // values it fills in itself.
    EXPECT_EQ(m.originatorReference, "REF-0001");
    EXPECT_EQ(m.originationDate, "2026-12-17");
    EXPECT_EQ(m.originationTime, "10:00:00");
    EXPECT_EQ(m.timeReference, 0x123456789ull);
    EXPECT_EQ(m.codingHistory, "A=PCM,F=48000,W=24,M=mono,T=recorder\r\n");
    EXPECT_EQ(m.ixml, "<?xml version=\"1.0\"?><BWFXML><SCENE>4</SCENE></BWFXML>");
}

} // namespace
} // namespace kalto
