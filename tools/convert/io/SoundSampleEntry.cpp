/*
 * Reads a sound sample entry in two steps: the fixed fields, whose length depends on the
 * description's version, then the child boxes after them. For 'mp4a' and 'Opus' entries a count
 * found in the codec's own configuration box replaces the one in the fixed fields. The AAC path
 * runs from the 'esds' box through nested descriptors in decoderConfig to a bit-by-bit reading in
 * aacChannels, with 0 standing for an unknown count all the way. Box positions are offsets into
 * the caller's bytes, which must stay in place during the call.
 */
#include "io/SoundSampleEntry.h"

#include <vector>

namespace kalto
{
namespace
{
// Reads bits from the most significant down; past the end reads zeros and marks the reader.
class Bits
{
public:
    Bits(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}

    std::uint32_t take(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++position)
        {
            const auto byte = position / 8;
            if (byte >= size)
            {
                overrun = true;
                value <<= 1;
                continue;
            }
            // The first bit taken is the top one of its byte: at position 10 this reads byte 1 and
            // shifts it right by 7 - 2 = 5.
            value = value << 1 | ((data[byte] >> (7 - position % 8)) & 1u);
        }
        return value;
    }

    bool overrun = false;

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

// An MPEG-4 descriptor's length: up to four bytes of 7 bits each.
bool descriptorLength(const std::uint8_t*& at, const std::uint8_t* end, std::uint32_t& length)
{
    // A set top bit means another byte follows, so 0x81 0x05 gives 1 * 128 + 5 = 133, and 0x80
    // 0x80 0x80 0x22 is a padded way to write 34. On success at is left on the first byte of the
    // descriptor's content.
    length = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (at >= end)
            return false;
        const auto byte = *at++;
        length = length << 7 | (byte & 0x7fu);
        if ((byte & 0x80) == 0)
            return true;
    }
    return true;
}

// Finds the decoder-specific information (tag 5) inside an 'esds' box's descriptors.
bool decoderConfig(const std::uint8_t* at, const std::uint8_t* end, const std::uint8_t*& config,
                   std::uint32_t& size)
{
    // Walks the descriptors lying side by side in this range and calls itself for those nested in
    // one. Each nested call ends at its parent's end, and a length reaching past the range fails,
    // so config never points outside the box. It points into the caller's bytes and owns nothing.
    while (at < end)
    {
        const auto tag = *at++;
        std::uint32_t length = 0;
        if (!descriptorLength(at, end, length) || length > (std::uint64_t)(end - at))
            return false;
        if (tag == 5)
        {
            config = at;
            size = length;
            return true;
        }
        // ES_Descriptor (3) and DecoderConfigDescriptor (4) hold the others after fixed fields.
        if (tag == 3 && length >= 3)
        {
            const auto flags = at[2];
            std::uint32_t skip = 3 + ((flags & 0x80) ? 2 : 0) + ((flags & 0x20) ? 2 : 0);
            if ((flags & 0x40) && length > skip)
                skip += 1 + at[skip];
            if (skip <= length && decoderConfig(at + skip, at + length, config, size))
                return true;
        }
        if (tag == 4 && length >= 13 && decoderConfig(at + 13, at + length, config, size))
            return true;
        // Steps over a descriptor of another kind, or one that held no configuration, to the next
        // beside it.
        at += length;
    }
    return false;
}
} // namespace

// Follows the bit layout of the configuration, so each field has to be taken in order even when
// its value is not used. The bytes 0x12 0x10 give object type 2, rate index 4 and channel
// configuration 2, hence 2 channels. Object type 31 and rate index 15 are escapes, followed by a
// longer type of 6 bits and an explicit rate of 24 bits.
std::uint32_t SoundSampleEntry::aacChannels(const std::uint8_t* config, std::size_t size)
{
    Bits bits(config, size);
    auto objectType = bits.take(5);
    if (objectType == 31)
        objectType = 32 + bits.take(6);
    if (bits.take(4) == 15)
        bits.take(24);
    const auto configuration = bits.take(4);
    if (configuration != 0)
    {
        // The configuration is a code and not always the count: 7 stands for 8 channels. Codes
        // from 8 up have no entry here and give 0.
        static const std::uint32_t counts[] = {0, 1, 2, 3, 4, 5, 6, 8};
        return configuration < 8 ? counts[configuration] : 0;
    }
    // The general audio coders (AAC main, LC, SSR, LTP, scalable) follow with three flags, then the
    // program configuration.
    if (!(objectType >= 1 && objectType <= 7) && objectType != 17)
        return 0;
    bits.take(3);
    bits.take(4 + 2 + 4); // element tag, object type, rate index
    const auto front = bits.take(4), side = bits.take(4), back = bits.take(4), lfe = bits.take(2);
    bits.take(3 + 4); // associated data and coupling channel element counts
    // Three optional mixdown fields, each behind a flag bit. They have to be stepped over for the
    // element list to start at the right bit.
    if (bits.take(1))
        bits.take(4);
    if (bits.take(1))
        bits.take(4);
    if (bits.take(1))
        bits.take(3);
    // Each low-frequency element is one channel. The others carry a bit telling a pair from a
    // single, then a 4-bit tag: a front single, a front pair, a back pair and one low-frequency
    // element make 1 + 1 + 2 + 2 = 6.
    std::uint32_t channels = lfe;
    for (std::uint32_t i = 0; i < front + side + back; ++i)
    {
        channels += bits.take(1) ? 2 : 1;
        bits.take(4);
    }
    // Past the end the reader supplies zeros, which would count as single channels, so a cut-off
    // configuration gives 0 instead.
    return bits.overrun ? 0 : channels;
}

juce::Result SoundSampleEntry::read(const std::uint8_t* bytes, const IsoBox& entry, SoundSampleEntry& found)
{
    const auto content = entry.contentOffset();
    const auto length = entry.size - entry.headerSize;
    if (length < 28)
        return juce::Result::fail("the sound sample description is too short");
    // QuickTime's description versions 1 and 2 add 16 and 36 bytes to the 28 every version has.
    const auto version = IsoBoxes::read16(bytes + content + 8);
    // An unlisted version gets 0 and is refused below, since the place where its child boxes start
    // is not known.
    const std::uint64_t fixed = version == 0 ? 28 : version == 1 ? 44 : version == 2 ? 64 : 0;
    if (fixed == 0 || length < fixed)
        return juce::Result::fail("the sound sample description (version " + juce::String(version) +
                                  ") is not understood");
    // Version 2 has a 32-bit count of its own among the added fields, at byte 40. The length check
    // above makes sure that it lies inside the entry.
    found.channels =
        version == 2 ? IsoBoxes::read32(bytes + content + 40) : IsoBoxes::read16(bytes + content + 16);
    found.boxesStart = content + fixed;

    std::vector<IsoBox> inside;
    if (auto read = IsoBoxes::children(bytes, found.boxesStart, entry.end(), inside); read.failed())
        return read;
    // QuickTime keeps the decoder configuration inside a 'wave' box.
    if (const auto* wave = IsoBoxes::find(inside, IsoBoxes::type("wave")))
    {
        std::vector<IsoBox> waveBoxes;
        if (IsoBoxes::children(bytes, wave->contentOffset(), wave->end(), waveBoxes).wasOk())
            if (const auto* esds = IsoBoxes::find(waveBoxes, IsoBoxes::type("esds")))
                inside.push_back(*esds);
    }
    // The four bytes skipped are the box's version and flags. The count already found stays when
    // the descriptors or the configuration do not yield one.
    if (entry.type == IsoBoxes::type("mp4a"))
        if (const auto* esds = IsoBoxes::find(inside, IsoBoxes::type("esds"));
            esds != nullptr && esds->size >= esds->headerSize + 4)
        {
            const std::uint8_t* config = nullptr;
            std::uint32_t size = 0;
            if (decoderConfig(bytes + esds->contentOffset() + 4, bytes + esds->end(), config, size))
                if (const auto channels = aacChannels(config, size); channels > 0)
                    found.channels = channels;
        }
    // The box's first byte is its version and the second its output channel count.
    if (entry.type == IsoBoxes::type("Opus"))
        if (const auto* dops = IsoBoxes::find(inside, IsoBoxes::type("dOps"));
            dops != nullptr && dops->size >= dops->headerSize + 2)
            found.channels = bytes[dops->contentOffset() + 1];
    return juce::Result::ok();
}
} // namespace kalto
