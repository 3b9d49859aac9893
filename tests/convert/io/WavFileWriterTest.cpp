// The WAV writer's file past 4 GiB: RF64 with its ds64 chunk in the place kept for it, read back
// by our reader and by ffprobe. The size limit is lowered so that a small file shows it.

#include "convert/ScratchFolder.h"
#include "io/WavFileReader.h"
#include "io/WavFileWriter.h"
#include "convert/WavFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace kalto
{
namespace
{
TEST(WavFileWriter, FinishesALargeFileAsRf64)
{
    ScratchFolder folder;
    const auto file = folder.file("big.wav");
    // The test owns this descriptor and closes it after finish(). O_EXCL makes the open fail if
    // the file already exists.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);

    WavFileWriter writer;
    WavFileWriter::Format format;
    format.bitsPerSample = 24;
    ASSERT_TRUE(writer.open(fd, format, {}, {}).wasOk());
    // The audio comes to 240000 bytes, 20000 frames of 4 channels at 3 bytes, far above this
    // limit, so the file has to end as RF64.
    writer.setLargestPlainRiffSize(1000);

    // Steps that show a byte put in the wrong place: every byte of each sample differs.
    const int frames = 20000;
    std::vector<std::vector<int>> steps(4, std::vector<int>(frames));
    // Taking 2^23 from the remainder keeps the steps within the signed 24-bit range, -8388608 to
    // 8388607. The largest sum before the remainder is below 159 million, so int does not
    // overflow.
    for (int c = 0; c < 4; ++c)
        for (int f = 0; f < frames; ++f)
            steps[(size_t)c][(size_t)f] = ((f * 7919 + c * 104729) % (1 << 24)) - (1 << 23);
    const int* channels[4] = {steps[0].data(), steps[1].data(), steps[2].data(), steps[3].data()};
    // Two uneven blocks, 12345 and 7655 frames: the second must carry on exactly where the first
    // ended.
    ASSERT_TRUE(writer.write(channels, 12345).wasOk());
    const int* rest[4] = {channels[0] + 12345, channels[1] + 12345, channels[2] + 12345, channels[3] + 12345};
    ASSERT_TRUE(writer.write(rest, frames - 12345).wasOk());
    ASSERT_TRUE(writer.finish().wasOk());
    ::close(fd);

    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    EXPECT_EQ(std::string((const char*)bytes.getData(), 4), "RF64");
    const auto ds64 = WavFixture::findChunk(file, "ds64");
    ASSERT_TRUE(ds64.has_value());
    // The chunk starts with three 64-bit numbers: the RIFF size, which leaves out the 8 bytes of
    // identifier and size field, then the bytes of audio, then the frames.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt64(ds64->data()), (juce::int64)bytes.getSize() - 8);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt64(ds64->data() + 8), (juce::int64)frames * 12);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt64(ds64->data() + 16), (juce::int64)frames);

    juce::String error;
    auto reader = WavFileReader::open(file, error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->getWarning(), "");
    ASSERT_EQ(reader->getLengthInFrames(), frames);
    std::vector<std::vector<double>> read(4, std::vector<double>(frames));
    double* pointers[4] = {read[0].data(), read[1].data(), read[2].data(), read[3].data()};
    ASSERT_TRUE(reader->read(pointers, 0, frames).wasOk());
    // Dividing by 2^23 is exact in a double, so equality can be asked for; the lowest step,
    // -8388608, becomes -1.0.
    for (size_t c = 0; c < 4; ++c)
        for (size_t f = 0; f < (size_t)frames; ++f)
            ASSERT_EQ(read[c][f], std::ldexp((double)steps[c][f], -23)) << c << " " << f;

    if (juce::File("/usr/bin/ffprobe").existsAsFile())
    {
        juce::ChildProcess probe;
        // ChildProcess collects standard error too by default, so "-v error" keeps ffprobe's
        // banner out of the text parsed as JSON.
        ASSERT_TRUE(probe.start(juce::StringArray{"/usr/bin/ffprobe", "-v", "error", "-show_streams", "-of",
                                                  "json", file.getFullPathName()}));
        const auto json = juce::JSON::parse(probe.readAllProcessOutput());
        EXPECT_EQ((juce::int64)json["streams"][0]["duration_ts"], frames);
        EXPECT_EQ((int)json["streams"][0]["channels"], 4);
    }
}
} // namespace
} // namespace kalto
