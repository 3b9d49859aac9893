// The spatial-audio box byte for byte against the published layout: a 32-bit size, 'SA3D', version
// 0, the head-locked bit and ambisonic type in one byte, order 1 as 32 bits, ACN (0), SN3D (0), the
// channel count as 32 bits, then each channel's map entry as 32 bits.

#include "io/SpatialAudioBox.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace kalto
{
namespace
{
juce::String hex(const std::vector<std::uint8_t>& bytes)
{
    return juce::String::toHexString(bytes.data(), (int)bytes.size(), 0);
}

TEST(SpatialAudioBox, MatchesTheLayoutByteForByte)
{
    struct Case
    {
        bool headLocked;
        const char* expected;
    };
    const Case cases[] = {
        {false, "00000024"
                "53413344"
                "00"
                "00"
                "00000001"
                "00"
                "00"
                "00000004"
                "00000000"
                "00000001"
                "00000002"
                "00000003"},
        {true, "0000002c"
               "53413344"
               "00"
               "80"
               "00000001"
               "00"
               "00"
               "00000006"
               "00000000"
               "00000001"
               "00000002"
               "00000003"
               "00000004"
               "00000005"},
    };
    for (const auto& c : cases)
    {
        const auto box = SpatialAudioBox::make(c.headLocked);
        EXPECT_EQ(hex(box), c.expected) << "head-locked " << c.headLocked;
        EXPECT_EQ(box.size(), c.headLocked ? 44u : 36u);
    }
}

TEST(SpatialAudioBox, SphericalVideoBoxIsAUuidBoxWithEquirectangularXml)
{
    const auto box = SpatialAudioBox::makeSphericalVideo();
    ASSERT_GT(box.size(), 24u);
    EXPECT_EQ(hex({box.begin(), box.begin() + 24}),
              juce::String::toHexString((int)box.size()).paddedLeft('0', 8) + "75756964" +
                  "ffcc8263f8554a938814587a02521fdd");
    const std::string xml(box.begin() + 24, box.end());
    for (const char* element : {"<GSpherical:Spherical>true</GSpherical:Spherical>",
                                "<GSpherical:Stitched>true</GSpherical:Stitched>",
                                "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"})
        EXPECT_NE(xml.find(element), std::string::npos) << element;
}
} // namespace
} // namespace kalto
