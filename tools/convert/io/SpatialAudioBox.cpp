/*
 * Builds whole boxes in memory, ready to be inserted into a movie box. Each starts with a zero in
 * place of its size, followed by its type and its fields in file order, and the size is filled in
 * last, when the length is known.
 */
#include "io/SpatialAudioBox.h"

#include "io/IsoBoxes.h"

#include <cstring>

namespace kalto
{
namespace
{
void append32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    IsoBoxes::write32(bytes.data() + bytes.size() - 4, value);
}

// Expects the vector to hold exactly one box, starting at byte 0. The size counts the whole box,
// its own field included: 'SA3D' takes 20 + 4 * 4 = 36 bytes for four channels and 44 for six.
void closeBox(std::vector<std::uint8_t>& bytes)
{
    IsoBoxes::write32(bytes.data(), (std::uint32_t)bytes.size());
}
} // namespace

const std::uint8_t SpatialAudioBox::sphericalUuid[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                                         0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};

std::vector<std::uint8_t> SpatialAudioBox::make(bool headLockedStereo)
{
    const int channels = channelsFor(headLockedStereo);
    std::vector<std::uint8_t> box;
    append32(box, 0);
    append32(box, IsoBoxes::type("SA3D"));
    box.push_back(0); // version
    // The top bit says a head-locked stereo pair follows the ambisonic channels; the rest is the
    // ambisonic type, 0 for periphonic.
    box.push_back(headLockedStereo ? 0x80 : 0x00);
    append32(box, 1); // order
    box.push_back(0); // channel ordering: ACN
    box.push_back(0); // normalisation: SN3D
    // This count tells a player how many map entries follow, so both come from the same variable.
    append32(box, (std::uint32_t)channels);
    for (int channel = 0; channel < channels; ++channel)
        append32(box, (std::uint32_t)channel);
    closeBox(box);
    return box;
}

std::vector<std::uint8_t> SpatialAudioBox::makeSphericalVideo()
{
    static constexpr const char* xml =
        "<?xml version=\"1.0\"?>"
        "<rdf:SphericalVideo xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">"
        "<GSpherical:Spherical>true</GSpherical:Spherical>"
        "<GSpherical:Stitched>true</GSpherical:Stitched>"
        "<GSpherical:StitchingSoftware>kalto-convert</GSpherical:StitchingSoftware>"
        "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"
        "</rdf:SphericalVideo>";
    std::vector<std::uint8_t> box;
    append32(box, 0);
    append32(box, IsoBoxes::type("uuid"));
    box.insert(box.end(), sphericalUuid, sphericalUuid + sizeof(sphericalUuid));
    // The text goes in without its terminating zero; the box's size marks where it ends.
    box.insert(box.end(), xml, xml + std::strlen(xml));
    closeBox(box);
    return box;
}
} // namespace kalto
