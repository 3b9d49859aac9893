// AIFF and FLAC inputs read exactly, negative samples included, and files whose headers lie are
// refused or fail with the reason. The inputs are the capsule fuzzer's seeds (tools/
// make_file_corpus.py), whose first byte is the fuzzer's shape byte: verbatim FLAC frames and plain
// AIFF hold every sample value as written, so the expected values are known exactly.

#include "convert/ScratchFolder.h"
#include "io/SndFileReader.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalto
{
namespace
{
juce::File seed(const ScratchFolder& folder, const char* name)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE(
        juce::File(KALTO_FILE_CORPORA_DIR).getChildFile("capsule").getChildFile(name).loadFileAsData(bytes));
    const auto file = folder.file(name);
    file.replaceWithData(static_cast<const char*>(bytes.getData()) + 1, bytes.getSize() - 1);
    return file;
}

struct ExactCase
{
    const char* seed;
    int bits, frames;
    bool isFloat;
    std::function<double(int frame, int channel)> expected;
};

// The generator's ramps: steps of 1/8 of full scale between -7/8 and 7/8 (FLAC, WAV) or -5/8 and
// 5/8 (AIFF).
double flacRamp(int f, int c)
{
    return ((f * 7 + c * 3) % 15 - 7) / 8.0;
}

double aiffRamp(int f, int c)
{
    return ((f * 5 + c) % 11 - 5) / 8.0;
}

const ExactCase exactCases[] = {
    {"flac-4ch-24", 24, 32, false, flacRamp}, {"flac-4ch-16", 16, 32, false, flacRamp},
    {"aiff-4ch-16", 16, 8, false, aiffRamp},  {"aiff-4ch-24", 24, 8, false, aiffRamp},
    {"aifc-sowt", 16, 8, false, aiffRamp},    {"aifc-fl32", 32, 8, true, aiffRamp},
};

TEST(SndFileReader, ReadsAiffAndFlacExactly)
{
    ScratchFolder folder;
    for (const auto& c : exactCases)
    {
        SCOPED_TRACE(c.seed);
        juce::String error;
        auto reader = SndFileReader::open(seed(folder, c.seed), error);
        ASSERT_NE(reader, nullptr) << error;
        EXPECT_EQ(reader->getNumChannels(), 4);
        EXPECT_EQ(reader->getSampleRate(), 48000.0);
        EXPECT_EQ(reader->getBitsPerSample(), c.bits);
        EXPECT_EQ(reader->isFloatingPoint(), c.isFloat);
        ASSERT_EQ(reader->getLengthInFrames(), c.frames);

        std::vector<std::vector<double>> channels(4, std::vector<double>((size_t)c.frames));
        double* pointers[4] = {channels[0].data(), channels[1].data(), channels[2].data(),
                               channels[3].data()};
        // Two reads, the second from a later frame than the first ended, as a seek.
        ASSERT_TRUE(reader->read(pointers, 0, 3).wasOk());
        double* rest[4] = {pointers[0] + 5, pointers[1] + 5, pointers[2] + 5, pointers[3] + 5};
        ASSERT_TRUE(reader->read(rest, 5, c.frames - 5).wasOk());
        for (int ch = 0; ch < 4; ++ch)
            for (int f = 0; f < c.frames; ++f)
            {
                if (f < 3 || f >= 5)
                {
                    ASSERT_EQ(channels[(size_t)ch][(size_t)f], c.expected(f, ch))
                        << "channel " << ch << " frame " << f;
                }
            }
    }
}

struct HostileCase
{
    const char* seed;
    const char* inError; // refused at opening with this in the reason; nullptr: opens, then a read fails
};

const HostileCase hostileCases[] = {
    {"regression-flac-claims-2-36-frames", "claims 68719476735 frames, more than its"},
    {"regression-aiff-bits-255", "cannot be decoded"},
    {"regression-aiff-rate-huge", "rates from 1 kHz to 768 kHz are read"},
    {"flac-length-unknown", "does not say how long it is"},
    {"text-file", "is not a WAV, AIFF or FLAC file"},
    {"regression-flac-claims-more-than-present", nullptr},
};

TEST(SndFileReader, RefusesOrFailsOnHeadersThatLie)
{
    ScratchFolder folder;
    for (const auto& c : hostileCases)
    {
        SCOPED_TRACE(c.seed);
        juce::String error;
        auto reader = SndFileReader::open(seed(folder, c.seed), error);
        if (c.inError != nullptr)
        {
            EXPECT_EQ(reader, nullptr);
            EXPECT_TRUE(error.contains(c.inError)) << error;
            continue;
        }
        ASSERT_NE(reader, nullptr) << error;
        std::vector<double> channel((size_t)reader->getLengthInFrames());
        double* pointers[4] = {channel.data(), channel.data(), channel.data(), channel.data()};
        auto read = reader->read(pointers, 0, (int)reader->getLengthInFrames());
        EXPECT_TRUE(read.failed());
        EXPECT_TRUE(read.getErrorMessage().contains("ended early")) << read.getErrorMessage();
    }
}
} // namespace
} // namespace kalto
