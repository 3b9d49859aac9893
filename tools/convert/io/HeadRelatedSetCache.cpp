/*
 * Turns a head-related set into a self-checking block of bytes and back, and keeps such blocks as
 * files named after their key. Storing goes from entryFor through encode to a renamed temporary
 * file; finding goes from entryFor through a size check and a load to decode. The two directions
 * share one fixed layout, so encode, decode and the two size helpers must change together.
 * Whatever goes wrong on the way to a set ends as nullptr, which the caller sees as a miss.
 */
#include "io/HeadRelatedSetCache.h"

#include "io/Sha256.h"

#include <cmath>
#include <cstring>

namespace kalto
{
namespace
{
// An entry: this tag and format number, the key (length, UTF-8), the rate, the responses' length
// and the number of measurements, then per measurement its direction and both ears' responses,
// all little-endian; last, the SHA-256 of everything before it, as 64 hex digits.
constexpr char tag[8] = {'K', 'A', 'L', 'T', 'O', 'H', 'R', 'S'};
// Raise this whenever the layout changes: decode refuses other numbers, so entries in the earlier
// layout become misses.
constexpr int formatNumber = 1;
constexpr int digestBytes = 64;
constexpr int largestKey = 64 * 1024;

// Three direction doubles and two responses of length floats: for length 256 that is 24 + 2048 =
// 2072 bytes.
juce::int64 measurementBytes(int length)
{
    return 3 * (juce::int64)sizeof(double) + 2 * (juce::int64)length * (juce::int64)sizeof(float);
}

// Tag, format number and key length, the key, the rate, then length and count: a 10-byte key gives
// 8 + 8 + 10 + 8 + 8 = 42 bytes.
juce::int64 headerBytes(int keyBytes)
{
    return (juce::int64)sizeof(tag) + 2 * 4 + keyBytes + 8 + 2 * 4;
}
} // namespace

juce::File HeadRelatedSetCache::defaultFolder()
{
    auto base = juce::SystemStats::getEnvironmentVariable("XDG_CACHE_HOME", {});
    // An unset variable reads as an empty string, which is no absolute path, so unset and relative
    // values both fall through to HOME.
    if (!juce::File::isAbsolutePath(base))
    {
        const auto home = juce::SystemStats::getEnvironmentVariable("HOME", {});
        if (!juce::File::isAbsolutePath(home))
            return {};
        base = juce::File(home).getChildFile(".cache").getFullPathName();
    }
    return juce::File(base).getChildFile("kalto-convert").getChildFile("head-related-sets");
}

HeadRelatedSetCache::HeadRelatedSetCache(juce::File f) : folder(std::move(f)) {}

juce::File HeadRelatedSetCache::entryFor(const juce::String& key) const
{
    if (folder == juce::File())
        return {};
    // Hashing gives a file name of fixed length and plain characters whatever the key holds;
    // decode still compares the full key stored inside.
    const auto utf8 = key.toRawUTF8();
    return folder.getChildFile(Sha256::of(utf8, strlen(utf8)) + ".set");
}

std::shared_ptr<HeadRelatedSet> HeadRelatedSetCache::find(const juce::String& key) const
{
    const auto entry = entryFor(key);
    if (entry == juce::File() || !entry.existsAsFile() || entry.getSize() > largestEntry)
        return nullptr;
    juce::MemoryBlock bytes;
    if (!entry.loadFileAsData(bytes))
        return nullptr;
    return decode(bytes.getData(), bytes.getSize(), key);
}

void HeadRelatedSetCache::store(const juce::String& key, const HeadRelatedSet& set) const
{
    const auto entry = entryFor(key);
    if (entry == juce::File() || !folder.createDirectory().wasOk())
        return;
    const auto bytes = encode(key, set);
    // find refuses files above this size, so writing one would only take up space.
    if ((juce::int64)bytes.getSize() > largestEntry)
        return;
    // A name of its own in the same folder, renamed over the entry only once it is whole, so a
    // reader never meets a half-written entry and writers racing for one leave one of theirs.
    juce::TemporaryFile temporary(entry, juce::TemporaryFile::useHiddenFile);
    if (temporary.getFile().replaceWithData(bytes.getData(), bytes.getSize()))
        temporary.overwriteTargetFileWithTemporary();
}

juce::MemoryBlock HeadRelatedSetCache::encode(const juce::String& key, const HeadRelatedSet& set)
{
    juce::MemoryOutputStream out;
    out.write(tag, sizeof(tag));
    out.writeInt(formatNumber);
    const auto utf8 = key.toRawUTF8();
    const auto keyBytes = strlen(utf8);
    out.writeInt((int)keyBytes);
    out.write(utf8, keyBytes);
    out.writeDouble(set.sampleRate);
    out.writeInt(set.length);
    out.writeInt((int)set.measurements.size());
    for (const auto& m : set.measurements)
    {
        for (const double d : m.direction)
            out.writeDouble(d);
        // Each response is padded with zeros or cut to set.length, because decode works out the
        // entry's exact size from that one length.
        for (const auto* ear : {&m.left, &m.right})
            for (int n = 0; n < set.length; ++n)
                out.writeFloat(n < (int)ear->size() ? (*ear)[(size_t)n] : 0.0f);
    }
    out.writeString(Sha256::of(out.getData(), out.getDataSize())); // writes a terminating zero
    auto block = out.getMemoryBlock();
    // Drops that zero, so the entry ends with exactly the 64 digits that decode splits off.
    block.setSize(block.getSize() - 1);
    return block;
}

std::shared_ptr<HeadRelatedSet> HeadRelatedSetCache::decode(const void* data, size_t size,
                                                            const juce::String& key)
{
    const auto utf8 = key.toRawUTF8();
    const auto keyBytes = (int)strlen(utf8);
    // This must come first: it keeps the subtraction of the digest below from wrapping and
    // guarantees that the key comparison stays inside the data.
    if (keyBytes > largestKey || (juce::int64)size < headerBytes(keyBytes) + digestBytes)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    const auto contentBytes = size - digestBytes;
    // Compared byte for byte: read as text, a damaged digest could pass for the right one.
    const auto digest = Sha256::of(data, contentBytes);
    if (digest.getNumBytesAsUTF8() != (size_t)digestBytes ||
        std::memcmp(bytes + contentBytes, digest.toRawUTF8(), digestBytes) != 0)
        return nullptr;

    juce::MemoryInputStream in(data, contentBytes, false);
    char readTag[sizeof(tag)];
    // The reads rely on left-to-right evaluation: tag, format number, then key length, which
    // leaves the position at byte 16, where the key starts.
    if (in.read(readTag, sizeof(tag)) != (int)sizeof(tag) || std::memcmp(readTag, tag, sizeof(tag)) != 0 ||
        in.readInt() != formatNumber || in.readInt() != keyBytes ||
        std::memcmp(bytes + in.getPosition(), utf8, (size_t)keyBytes) != 0)
        return nullptr;
    in.skipNextBytes(keyBytes);

    auto set = std::make_shared<HeadRelatedSet>();
    set->sampleRate = in.readDouble();
    set->length = in.readInt();
    const int count = in.readInt();
    // The sizes must add up exactly before anything is allocated, so the memory taken below stays
    // in proportion to the bytes at hand. Written as a negation, the rate check refuses NaN too.
    if (!(std::isfinite(set->sampleRate) && set->sampleRate > 0.0) || set->length <= 0 || count <= 0 ||
        count > HeadRelatedSet::mostMeasurements ||
        headerBytes(keyBytes) + count * measurementBytes(set->length) != (juce::int64)contentBytes)
        return nullptr;

    set->measurements.resize((size_t)count);
    for (auto& m : set->measurements)
    {
        for (auto& d : m.direction)
            d = in.readDouble();
        const double norm = m.direction[0] * m.direction[0] + m.direction[1] * m.direction[1] +
                            m.direction[2] * m.direction[2];
        // Directions must be unit vectors: (0.6, 0.8, 0) gives 1 and passes, (1.001, 0, 0) gives
        // 1.002001 and is refused. A NaN fails the comparison and is refused as well.
        if (!(std::abs(norm - 1.0) < 1.0e-9))
            return nullptr;
        for (auto* ear : {&m.left, &m.right})
        {
            ear->resize((size_t)set->length);
            for (auto& sample : *ear)
                if (!std::isfinite(sample = in.readFloat()))
                    return nullptr;
        }
    }
    return set;
}
} // namespace kalto
