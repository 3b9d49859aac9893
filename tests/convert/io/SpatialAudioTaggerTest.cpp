// The movie-box rewrite on small hand-built movies: where the box goes, what grows, which chunk
// offsets move, and what is refused. The files other tools write are checked in ConverterMovieTest.

#include "io/IsoBoxes.h"
#include "io/SpatialAudioBox.h"
#include "io/SpatialAudioTagger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace kalto
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

// Writes the low size bytes of value, highest first, as ISO boxes store their numbers: word(1, 2)
// gives 00 01. The size must not exceed 4, because shifting a 32-bit value by 32 bits or more is
// undefined; eight-byte numbers go through word64.
Bytes word(std::uint32_t value, int size = 4)
{
    Bytes bytes;
    for (int i = size - 1; i >= 0; --i)
        bytes.push_back((std::uint8_t)(value >> (8 * i)));
    return bytes;
}

// The cast to a byte drops the bits above the eight wanted, so 0x100000000 becomes 00 00 00 01 00
// 00 00 00.
Bytes word64(std::uint64_t value)
{
    Bytes bytes;
    for (int i = 7; i >= 0; --i)
        bytes.push_back((std::uint8_t)(value >> (8 * i)));
    return bytes;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The size field counts its own eight header bytes as well as the content, so 24 bytes of content
// give a size of 32. The array reference makes the compiler refuse a type that is not four
// characters and a terminator.
Bytes box(const char (&type)[5], const Bytes& content)
{
    return join({word((std::uint32_t)content.size() + 8), word(IsoBoxes::type(type)), content});
}

// The handler type sits after two zero words, eight bytes into the content. It is what tells a
// sound track ('soun') from a video track ('vide').
Bytes handler(const char (&type)[5])
{
    return box("hdlr", join({word(0), word(0), word(IsoBoxes::type(type)), Bytes(12, 0)}));
}

// A sound sample description of the given QuickTime version declaring channels, with extra boxes.
Bytes soundEntry(int version, std::uint32_t channels, const Bytes& boxes = {})
{
    // These fields take 28 bytes and are common to the three versions. Version 2 puts a fixed 3 in
    // the 16-bit channel field and the real count in a 32-bit field further on, so code that
    // trusts the short field would see 3 channels instead of 4.
    Bytes fixed =
        join({Bytes(6, 0), word(1, 2), word((std::uint32_t)version, 2), word(0, 2), word(0),
              word(version == 2 ? 3 : channels, 2), word(16, 2), word(0, 2), word(0, 2), word(48000u << 16)});
    // Version 1 adds 16 bytes, so the extra boxes begin 44 bytes into the content instead of 28.
    if (version == 1)
        fixed = join({fixed, Bytes(16, 0)});
    // Version 2 adds 36 bytes. The first word, 72, is the size of the entry up to its extra boxes:
    // 8 of box header, the 28 common bytes and these 36.
    if (version == 2)
        fixed = join({fixed, word(72), Bytes(8, 0), word(channels), word(0x7f000000), word(24), word(0),
                      word(12), word(1)});
    return box("sowt", join({fixed, boxes}));
}

// Builds the content of a sample table: the description, then the chunk offsets. The offsets
// arrive already encoded, so their count follows from the entry width: 12 bytes are three 'stco'
// entries, 16 bytes with wide set are two 'co64' entries. Pass no more than one description in
// entries, because the count written is 0 or 1.
Bytes table(const Bytes& entries, const Bytes& offsets, bool wide = false)
{
    const auto count = (std::uint32_t)(offsets.size() / (wide ? 8 : 4));
    return join({box("stsd", join({word(0), word((std::uint32_t)(entries.empty() ? 0 : 1)), entries})),
                 wide ? box("co64", join({word(0), word(count), offsets}))
                      : box("stco", join({word(0), word(count), offsets}))});
}

// A track; QuickTime's media information carries a handler of its own, which is not the track's.
Bytes track(const char (&kind)[5], const Bytes& stbl)
{
    return box("trak",
               box("mdia", join({handler(kind), box("minf", join({handler("alis"), box("stbl", stbl)}))})));
}

Bytes offsets32(std::initializer_list<std::uint32_t> values)
{
    Bytes bytes;
    for (auto v : values)
        bytes = join({bytes, word(v)});
    return bytes;
}

// Both offsets lie below the shiftFrom values used in these tests, 1000 and 4096, so they must
// stay as they are when the movie grows.
Bytes videoTrack()
{
    return track("vide", table(box("avc1", Bytes(78, 0)), offsets32({40, 500})));
}

// Edits movie in place and returns the error text, which is empty on success. Chunk offsets of
// shiftFrom or more are the ones that move with the movie's growth.
juce::String rewrite(Bytes& movie, SpatialAudioTagger::Request request = {}, std::uint64_t shiftFrom = 1000)
{
    return SpatialAudioTagger::rewriteMovie(movie, request, shiftFrom).getErrorMessage();
}

// Every box's size adds up, down to the sample entries' children.
void expectSizesAddUp(const Bytes& movie)
{
    IsoBox moov;
    ASSERT_TRUE(IsoBoxes::header(movie.data(), 0, movie.size(), false, moov).wasOk());
    ASSERT_EQ(moov.size, movie.size());
    // These types hold boxes straight after their header. An 'stsd' cannot be walked the same way,
    // as its version and entry count come before its entries.
    const std::uint32_t containers[] = {IsoBoxes::type("trak"), IsoBoxes::type("mdia"),
                                        IsoBoxes::type("minf"), IsoBoxes::type("stbl")};
    // std::function gives the lambda a name by which it can call itself. A failed ASSERT returns
    // from the current call alone, so the boxes beside the failed one are still walked.
    std::function<void(const IsoBox&)> walk = [&](const IsoBox& parent)
    {
        std::vector<IsoBox> inside;
        ASSERT_TRUE(IsoBoxes::children(movie.data(), parent.contentOffset(), parent.end(), inside).wasOk())
            << IsoBoxes::name(parent.type);
        for (const auto& child : inside)
            if (std::find(std::begin(containers), std::end(containers), child.type) != std::end(containers))
                walk(child);
    };
    walk(moov);
}

std::uint32_t at(const Bytes& bytes, std::size_t offset)
{
    return IsoBoxes::read32(bytes.data() + offset);
}

// Returns the position of the type, not of the box: the size field is 4 bytes earlier, and in a
// chunk-offset table the count is 8 bytes later and the first entry 12. The string is built from
// iterators, so zero bytes do not cut it short.
std::size_t find(const Bytes& bytes, const char* text, std::size_t from = 0)
{
    const std::string haystack(bytes.begin(), bytes.end());
    return haystack.find(text, from);
}

TEST(SpatialAudioTagger, PutsTheBoxInTheSoundEntryAndShiftsTheMediaBehindTheMovie)
{
    for (const int version : {0, 1, 2})
    {
        // The offsets straddle the default limit of 1000: 999 is just before it and must stay,
        // 1000 is the first that moves.
        auto movie = box("moov", join({box("mvhd", Bytes(100, 0)), videoTrack(),
                                       track("soun", table(soundEntry(version, 4, box("chan", Bytes(24, 0))),
                                                           offsets32({999, 1000, 70000})))}));
        const auto before = movie;
        ASSERT_EQ(rewrite(movie), "") << "version " << version;
        // A four-channel box takes 36 bytes: 20 up to and including the channel count, then 4 for
        // each channel's map entry.
        ASSERT_EQ(movie.size(), before.size() + 36);
        expectSizesAddUp(movie);

        // The box ends the sound track's sample entry, after its other boxes.
        const auto sa3d = find(movie, "SA3D");
        const auto entry = find(movie, "sowt") - 4;
        ASSERT_NE(sa3d, std::string::npos);
        // Both positions step back 4 bytes from a type to its size field. The ends agree only if
        // the entry's own size grew with the box.
        EXPECT_EQ(sa3d - 4 + 36, entry + at(movie, entry));
        EXPECT_EQ(Bytes(movie.begin() + (long)sa3d - 4, movie.begin() + (long)sa3d + 32),
                  SpatialAudioBox::make(false));

        // The video track is untouched; the sound track's offsets from 1000 on moved by 36.
        const auto video = find(before, "trak") - 4;
        // The video track comes before the sound track, so its position in the old movie still
        // holds in the new one.
        EXPECT_EQ(Bytes(movie.begin() + (long)video, movie.begin() + (long)(video + at(before, video))),
                  Bytes(before.begin() + (long)video, before.begin() + (long)(video + at(before, video))));
        // Searching from 'soun' passes over the video track's table, which comes earlier.
        const auto stco = find(movie, "stco", find(movie, "soun")) + 12;
        EXPECT_EQ(at(movie, stco), 999u);
        EXPECT_EQ(at(movie, stco + 4), 1036u);
        EXPECT_EQ(at(movie, stco + 8), 70036u);
    }
}

TEST(SpatialAudioTagger, ShiftsSixtyFourBitOffsetsAndAddsSphericalVideoToTheVideoTrack)
{
    // The sound track comes first here, and both tracks grow. The offset at 4 GiB must move by the
    // sum, 44 bytes for the six-channel audio box plus the spherical box, while 0 lies below 4096
    // and stays.
    auto movie = box(
        "moov", join({track("soun", table(soundEntry(0, 6), join({word64(0), word64(0x100000000ull)}), true)),
                      videoTrack()}));
    SpatialAudioTagger::Request request;
    request.headLockedStereo = true;
    request.videoTrackBoxes = SpatialAudioBox::makeSphericalVideo();
    ASSERT_EQ(rewrite(movie, request, 4096), "");
    expectSizesAddUp(movie);
    const auto growth = 44 + SpatialAudioBox::makeSphericalVideo().size();
    const auto co64 = find(movie, "co64") + 12;
    EXPECT_EQ(IsoBoxes::read64(movie.data() + co64), 0u);
    EXPECT_EQ(IsoBoxes::read64(movie.data() + co64 + 8), 0x100000000ull + growth);
    EXPECT_GT(find(movie, "uuid"), find(movie, "vide"));
    EXPECT_TRUE(SpatialAudioTagger::hasSphericalVideo(movie));

    // Done once; a second time is refused.
    EXPECT_EQ(rewrite(movie, request, 4096), "the video already has spherical metadata");
    // The movie now carries both boxes and the video check answers first, so the video request is
    // emptied to reach the audio check.
    request.videoTrackBoxes.clear();
    EXPECT_EQ(rewrite(movie, request, 4096), "the audio track already has a spatial-audio box");
}

TEST(SpatialAudioTagger, RefusesWhatItCannotDescribe)
{
    const auto sound = [](const Bytes& stbl) { return track("soun", stbl); };
    const auto fourChannels = table(soundEntry(0, 4), offsets32({2000}));
    // Byte 8 is the size field of the track, right after the movie box's own 8-byte header. The
    // track really takes 168 bytes, the figure the expected error gives as remaining.
    auto lyingChild = box("moov", sound(fourChannels));
    IsoBoxes::write32(lyingChild.data() + 8, 0x7fffffff); // the track claims more than the movie holds
    auto lyingTable = box("moov", sound(table(soundEntry(0, 4), offsets32({2000}))));
    IsoBoxes::write32(lyingTable.data() + find(lyingTable, "stco") + 8, 1000); // 1000 entries in 4 bytes
    // This offset is 32 bytes below 4 GiB, so adding the 36 bytes of the box would pass what a
    // 32-bit entry can hold.
    auto farOffset = box("moov", sound(table(soundEntry(0, 4), offsets32({0xffffffe0u}))));

    struct Case
    {
        const char* what;
        Bytes movie;
        const char* error;
    };
    const Case cases[] = {
        {"no sound", box("moov", videoTrack()), "the file has 0 audio tracks; it must have exactly one"},
        {"two sounds", box("moov", join({sound(fourChannels), sound(fourChannels)})),
         "the file has 2 audio tracks; it must have exactly one"},
        {"stereo", box("moov", sound(table(soundEntry(1, 2), {}))),
         "the audio track has 2 channels; the spatial-audio box needs 4"},
        {"already tagged", box("moov", sound(table(soundEntry(0, 4, SpatialAudioBox::make(false)), {}))),
         "the audio track already has a spatial-audio box"},
        {"two descriptions",
         box("moov", sound(box("stsd", join({word(0), word(2), soundEntry(0, 4), soundEntry(0, 4)})))),
         "the sound track has 2 sample descriptions, not one"},
        {"lying size", lyingChild, "the 'trak' box at byte 8 claims 2147483647 bytes where 168 remain"},
        {"lying table", lyingTable, "a chunk-offset table claims more entries than it holds"},
        {"past 4 GB", farOffset, "the media would move past 4 GB, beyond its 32-bit chunk offsets"},
    };
    // Each case is copied, because the table is const and rewrite needs a movie it can change.
    for (auto c : cases)
    {
        EXPECT_EQ(rewrite(c.movie), c.error) << c.what;
    }
}
} // namespace
} // namespace kalto
