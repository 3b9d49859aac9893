/*
 * Reads and patches the big-endian size-and-type headers that QuickTime and MP4 files are nested
 * from. topLevel lists a file's outermost boxes from a stream, while header, children and descend
 * work on bytes already in memory, each box's end bounding its children. Offsets count from the
 * start of the bytes or file they were read from, so a box goes back only with that same base.
 * Results carry the reason for a refusal, and the list or box being filled may then be partly set.
 */
#include "io/IsoBoxes.h"

#include <algorithm>
#include <iterator>

namespace kalto
{
// Takes the code's bytes from the highest down: 0x6d6f6f76 reads "moov", and 0xa96e616d reads
// "?nam" because 0xa9 is outside printable ASCII.
juce::String IsoBoxes::name(std::uint32_t code)
{
    juce::String text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = (char)((code >> shift) & 0xff);
        text << (c >= 0x20 && c < 0x7f ? c : '?');
    }
    return text;
}

std::uint16_t IsoBoxes::read16(const std::uint8_t* at) noexcept
{
    return (std::uint16_t)(at[0] << 8 | at[1]);
}

std::uint32_t IsoBoxes::read32(const std::uint8_t* at) noexcept
{
    // Each byte is widened before its shift; a top byte of 0x80 or more would otherwise be shifted
    // into the sign bit of an int.
    return (std::uint32_t)at[0] << 24 | (std::uint32_t)at[1] << 16 | (std::uint32_t)at[2] << 8 | at[3];
}

std::uint64_t IsoBoxes::read64(const std::uint8_t* at) noexcept
{
    return (std::uint64_t)read32(at) << 32 | read32(at + 4);
}

void IsoBoxes::write32(std::uint8_t* at, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        at[i] = (std::uint8_t)(value >> (24 - 8 * i));
}

void IsoBoxes::write64(std::uint8_t* at, std::uint64_t value) noexcept
{
    write32(at, (std::uint32_t)(value >> 32));
    write32(at + 4, (std::uint32_t)value);
}

juce::Result IsoBoxes::header(const std::uint8_t* bytes, std::uint64_t offset, std::uint64_t limit,
                              bool toEndAllowed, IsoBox& box)
{
    // The order matters: the subtraction is unsigned and would wrap if offset lay beyond limit.
    if (offset > limit || limit - offset < 8)
        return juce::Result::fail("a box header is cut off at byte " + juce::String((juce::int64)offset));
    const std::uint8_t* at = bytes + offset;
    box.offset = offset;
    box.type = read32(at + 4);
    box.headerSize = 8;
    box.size = read32(at);
    // A 32-bit size of 1 marks a 64-bit size after the type, which makes the header 16 bytes long.
    if (box.size == 1)
    {
        if (limit - offset < 16)
            return juce::Result::fail("the '" + name(box.type) + "' box's header is cut off");
        box.headerSize = 16;
        box.size = read64(at + 8);
    }
    else if (box.size == 0)
    {
        if (!toEndAllowed)
            return juce::Result::fail("the '" + name(box.type) + "' box at byte " +
                                      juce::String((juce::int64)offset) + " has no size");
        box.size = limit - offset;
    }
    // Refusing sizes below the header's own keeps walks moving forward, since a box then spans at
    // least 8 bytes. Comparing with the room left, not offset + size, avoids overflow on a huge
    // claimed size.
    if (box.size < box.headerSize || box.size > limit - offset)
        return juce::Result::fail("the '" + name(box.type) + "' box at byte " +
                                  juce::String((juce::int64)offset) + " claims " +
                                  juce::String((juce::int64)box.size) + " bytes where " +
                                  juce::String((juce::int64)(limit - offset)) + " remain");
    return juce::Result::ok();
}

// An empty range gives an empty list and succeeds. Leftover bytes too few for a header fail, as
// does a nested box of size 0.
juce::Result IsoBoxes::children(const std::uint8_t* bytes, std::uint64_t begin, std::uint64_t end,
                                std::vector<IsoBox>& found)
{
    found.clear();
    for (std::uint64_t at = begin; at < end;)
    {
        IsoBox box;
        if (auto read = header(bytes, at, end, false, box); read.failed())
            return read;
        found.push_back(box);
        at = box.end();
    }
    return juce::Result::ok();
}

// Seeks from header to header without reading contents, so a media box of many gigabytes costs one
// short read.
juce::Result IsoBoxes::topLevel(juce::InputStream& file, std::uint64_t size, std::vector<IsoBox>& found)
{
    found.clear();
    for (std::uint64_t at = 0; at < size;)
    {
        std::uint8_t head[16] = {};
        // The last box may be shorter than 16 bytes, such as an empty 8-byte 'free', so only what
        // remains is asked for.
        const auto available = juce::jmin<std::uint64_t>(16, size - at);
        if (!file.setPosition((juce::int64)at) || file.read(head, (int)available) != (int)available)
            return juce::Result::fail("cannot read byte " + juce::String((juce::int64)at));
        if (available < 8)
            return juce::Result::fail("the file is truncated: its last box's header is cut off");
        IsoBox box;
        box.type = read32(head + 4);
        box.size = read32(head);
        if (box.size == 1)
        {
            if (available < 16)
                return juce::Result::fail("the file is truncated: its last box's header is cut off");
            box.headerSize = 16;
            box.size = read64(head + 8);
        }
        else if (box.size == 0)
        {
            box.size = size - at;
        }
        // Files of these formats start with one of a few boxes; anything else is another kind of file.
        static const std::uint32_t openers[] = {type("ftyp"), type("moov"), type("mdat"), type("free"),
                                                type("skip"), type("wide"), type("pnot"), type("uuid")};
        // Checked ahead of the sizes, so a file of another kind is reported as such and not as
        // truncated.
        if (at == 0 && std::find(std::begin(openers), std::end(openers), box.type) == std::end(openers))
            return juce::Result::fail("not a QuickTime or MP4 file");
        if (box.size < box.headerSize)
            return juce::Result::fail("the '" + name(box.type) + "' box at byte " +
                                      juce::String((juce::int64)at) + " claims " +
                                      juce::String((juce::int64)box.size) + " bytes");
        if (box.size > size - at)
            return juce::Result::fail("the file is truncated: its '" + name(box.type) + "' box needs " +
                                      juce::String((juce::int64)box.size) + " bytes where " +
                                      juce::String((juce::int64)(size - at)) + " remain");
        box.offset = at;
        found.push_back(box);
        at = box.end();
    }
    return juce::Result::ok();
}

const IsoBox* IsoBoxes::find(const std::vector<IsoBox>& boxes, std::uint32_t code)
{
    for (const auto& box : boxes)
        if (box.type == code)
            return &box;
    return nullptr;
}

// found serves as the cursor: it starts as parent and moves one level per type, so an empty list
// returns parent itself. Each box on the way must hold nothing but boxes after its header, as
// children reads from there.
juce::Result IsoBoxes::descend(const std::uint8_t* bytes, const IsoBox& parent,
                               std::initializer_list<std::uint32_t> types, IsoBox& found)
{
    found = parent;
    std::vector<IsoBox> inside;
    for (const auto code : types)
    {
        if (auto read = children(bytes, found.contentOffset(), found.end(), inside); read.failed())
            return read;
        const auto* next = find(inside, code);
        if (next == nullptr)
            return juce::Result::fail("the '" + name(found.type) + "' box holds no '" + name(code) + "' box");
        found = *next;
    }
    return juce::Result::ok();
}

// Patches only this header. The boxes around it need their own call with the same growth, and box
// keeps its old size.
juce::Result IsoBoxes::grow(std::uint8_t* bytes, const IsoBox& box, std::uint64_t growth)
{
    std::uint8_t* at = bytes + box.offset;
    if (box.headerSize == 16)
    {
        // The 32-bit field keeps its 1, which says that the size is here.
        write64(at + 8, box.size + growth);
        return juce::Result::ok();
    }
    // 0xfffffff0 grown by 15 still fits as 0xffffffff; grown by 16 it does not, and the header is
    // left untouched.
    if (box.size + growth > 0xffffffffu)
        return juce::Result::fail("the '" + name(box.type) + "' box would outgrow its 32-bit size");
    write32(at, (std::uint32_t)(box.size + growth));
    return juce::Result::ok();
}
} // namespace kalto
