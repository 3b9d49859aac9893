#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace kalto
{
// One box of a QuickTime or MP4 file: its type and where it lies, in bytes from the start of
// whatever it was read from.
struct IsoBox
{
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint32_t headerSize = 8; // 16 with a 64-bit size
    std::uint64_t size = 0;       // header included

    std::uint64_t contentOffset() const noexcept { return offset + headerSize; }
    std::uint64_t end() const noexcept { return offset + size; }
};

// Walks the boxes of QuickTime and MP4 files, which are nested type-and-size records. Every size is
// checked against the room its parent leaves, so a file that lies about one is refused rather than
// read past.
class IsoBoxes
{
public:
    static constexpr std::uint32_t type(const char (&code)[5]) noexcept
    {
        return (std::uint32_t)(unsigned char)code[0] << 24 | (std::uint32_t)(unsigned char)code[1] << 16 |
               (std::uint32_t)(unsigned char)code[2] << 8 | (std::uint32_t)(unsigned char)code[3];
    }

    // "moov", with anything unprintable as '?'.
    static juce::String name(std::uint32_t type);

    // The box whose header starts at offset in bytes that end at limit. A size of 0 (the box runs to
    // the end) is taken only where toEndAllowed.
    static juce::Result header(const std::uint8_t* bytes, std::uint64_t offset, std::uint64_t limit,
                               bool toEndAllowed, IsoBox& box);

    // The boxes that fill [begin, end) of bytes, in order.
    static juce::Result children(const std::uint8_t* bytes, std::uint64_t begin, std::uint64_t end,
                                 std::vector<IsoBox>& found);

    // The top-level boxes of a file of size bytes, read header by header; the last may run to the
    // end. A box that runs past the end is refused as a truncated file.
    static juce::Result topLevel(juce::InputStream& file, std::uint64_t size, std::vector<IsoBox>& found);

    // The first box of the type among boxes, or nullptr.
    static const IsoBox* find(const std::vector<IsoBox>& boxes, std::uint32_t type);

    // Follows types down from parent (whose content holds the first), each the first of its kind.
    static juce::Result descend(const std::uint8_t* bytes, const IsoBox& parent,
                                std::initializer_list<std::uint32_t> types, IsoBox& found);

    static std::uint16_t read16(const std::uint8_t* at) noexcept;
    static std::uint32_t read32(const std::uint8_t* at) noexcept;
    static std::uint64_t read64(const std::uint8_t* at) noexcept;
    static void write32(std::uint8_t* at, std::uint32_t value) noexcept;
    static void write64(std::uint8_t* at, std::uint64_t value) noexcept;

    // Adds growth to the size in the box's header, in place.
    static juce::Result grow(std::uint8_t* bytes, const IsoBox& box, std::uint64_t growth);
};
} // namespace kalto
