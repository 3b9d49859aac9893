#pragma once

#include <cstdint>
#include <vector>

namespace kalto
{
// The boxes that tell 360-video players how to render a file: 'SA3D' in the sound track's sample
// entry for the ambisonic audio, and the equirectangular spherical-video box in the video track.
class SpatialAudioBox
{
public:
    // First-order ambiX (ambisonic type 0, ACN order, SN3D) with each file channel mapped to itself;
    // with headLockedStereo two more channels carry a stereo bed that does not turn with the head.
    static std::vector<std::uint8_t> make(bool headLockedStereo);

    // The channels the box describes.
    static int channelsFor(bool headLockedStereo) noexcept { return headLockedStereo ? 6 : 4; }

    // The version-1 spherical-video box: a 'uuid' box holding the XML that marks the track as
    // stitched equirectangular 360 video.
    static std::vector<std::uint8_t> makeSphericalVideo();

    // The identifier that 'uuid' box starts with.
    static const std::uint8_t sphericalUuid[16];
};
} // namespace kalto
