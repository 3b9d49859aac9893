// The four-channel 24-bit kernels at every vector level: the bytes and values of the plain loops,
// and no access beyond what each kernel's contract allows. The quantiser and the statistics' sums
// are checked at every level through their callers (BFormatFileWriterTest, ChannelStatisticsTest).

#include "io/SampleKernels.h"
#include "support/VectorLevels.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace kalto
{
namespace
{
// size bytes that end where an inaccessible page begins, so a kernel that reads or writes past
// them crashes the test instead of passing by luck.
class GuardedBytes
{
public:
    explicit GuardedBytes(size_t size) : size(size)
    {
        const auto page = (size_t)::sysconf(_SC_PAGESIZE);
        mappedBytes = (size + page - 1) / page * page + page;
        auto* mapped =
            ::mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(mapped, MAP_FAILED);
        base = static_cast<unsigned char*>(mapped);
        ::mprotect(base + mappedBytes - page, page, PROT_NONE);
    }
    ~GuardedBytes() { ::munmap(base, mappedBytes); }

    unsigned char* data() const noexcept { return base + mappedBytes - ::sysconf(_SC_PAGESIZE) - size; }

private:
    size_t size, mappedBytes;
    unsigned char* base;
};

TEST(SampleKernels, FourChannel24BitFramesMatchThePlainLoopsWithinTheirBuffers)
{
    // Lengths around the four-frame groups, and the extreme codes among random ones.
    for (int frames : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17})
    {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        std::mt19937 rng((unsigned)frames);
        std::uniform_int_distribution<int> step(-8388608, 8388607);
        std::vector<int> samples[4];
        for (int c = 0; c < 4; ++c)
            for (int f = 0; f < frames; ++f)
                samples[c].push_back(f == c ? 8388607 : f == c + 1 ? -8388608 : step(rng));
        const int* channels[4] = {samples[0].data(), samples[1].data(), samples[2].data(), samples[3].data()};

        std::vector<unsigned char> expected;
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < 4; ++c)
                for (int b = 0; b < 3; ++b)
                    expected.push_back((unsigned char)((juce::uint32)samples[c][(size_t)f] >> (8 * b)));

        testsupport::forEachSupportedLevel(
            [&]
            {
                // The packer may store 4 bytes past the frames it packs: the writer's slack.
                GuardedBytes packed((size_t)frames * 12 + 4);
                const int done = SampleKernels::packFourChannels24(channels, packed.data(), frames);
                ASSERT_GE(done, 0);
                ASSERT_LE(done, frames);
                for (size_t i = 0; i < (size_t)done * 12; ++i)
                    ASSERT_EQ(packed.data()[i], expected[i]) << "byte " << i;

                // The unpacker reads from exactly the frames' bytes.
                GuardedBytes bytes((size_t)frames * 12);
                std::copy(expected.begin(), expected.end(), bytes.data());
                std::vector<double> unpacked[4];
                for (auto& channel : unpacked)
                    channel.assign((size_t)frames + 1, -2.0);
                double* dest[4] = {unpacked[0].data(), unpacked[1].data(), unpacked[2].data(),
                                   unpacked[3].data()};
                const int read = SampleKernels::unpackFourChannels24(bytes.data(), dest, frames);
                ASSERT_GE(read, 0);
                ASSERT_LT(read, juce::jmax(frames, 1));
                for (int c = 0; c < 4; ++c)
                {
                    for (int f = 0; f < read; ++f)
                        ASSERT_EQ(unpacked[c][(size_t)f], samples[c][(size_t)f] / 8388608.0) << c << " " << f;
                    EXPECT_EQ(unpacked[c][(size_t)read], -2.0) << "written past the frames done";
                }
            });
    }
}
} // namespace
} // namespace kalto
