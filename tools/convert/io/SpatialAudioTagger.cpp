/*
 * Adds spatial-audio and spherical-video boxes to a QuickTime or MP4 file by editing its movie box
 * in memory. readMovie finds and loads that box, and rewriteMovie checks the tracks, inserts the
 * new boxes and corrects the chunk offsets. copyTagged then writes a new file around the result,
 * while tagInPlace puts it back at the end of the same file. Box positions count from the start of
 * the loaded movie box, but chunk offsets count from the start of the file. An insertion makes
 * positions read earlier stale, so the layout is read again between changes.
 */
#include "io/SpatialAudioTagger.h"

#include "io/SoundSampleEntry.h"
#include "io/SpatialAudioBox.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kalto
{
namespace
{
using Boxes = IsoBoxes;

juce::Result refuse(const juce::String& why)
{
    return juce::Result::fail(why);
}

// The tracks of a movie box and what they hold.
struct Track
{
    IsoBox trak;
    std::uint32_t handler = 0;
};

// Adds to tracks without clearing it, which layoutOf does first. A track whose handler cannot be
// read fails the whole call instead of being passed over, so the counts of sound and video tracks
// made from the result are complete.
juce::Result tracksOf(const std::vector<std::uint8_t>& movie, const IsoBox& moov, std::vector<Track>& tracks)
{
    std::vector<IsoBox> inside;
    if (auto read = Boxes::children(movie.data(), moov.contentOffset(), moov.end(), inside); read.failed())
        return read;
    for (const auto& box : inside)
    {
        if (box.type != Boxes::type("trak"))
            continue;
        IsoBox hdlr;
        if (auto found = Boxes::descend(movie.data(), box, {Boxes::type("mdia"), Boxes::type("hdlr")}, hdlr);
            found.failed())
            return found;
        // Version and flags, a pre-defined word, then the handler type.
        if (hdlr.size - hdlr.headerSize < 12)
            return refuse("a track's 'hdlr' box is too short");
        tracks.push_back({box, Boxes::read32(movie.data() + hdlr.contentOffset() + 8)});
    }
    return juce::Result::ok();
}

// Opens room for bytes at the end of the innermost of boxes (outermost first) and grows each.
juce::Result insertAtEnd(std::vector<std::uint8_t>& movie, const std::vector<IsoBox>& boxes,
                         const std::vector<std::uint8_t>& bytes)
{
    // Each enclosing box counts the new bytes in its own size, so all of them grow, not just the
    // innermost. The sizes change in movie only: the IsoBox copies keep the old ones, and the end
    // used below is therefore still the old end, the place where the bytes belong.
    for (const auto& box : boxes)
        if (auto grown = Boxes::grow(movie.data(), box, bytes.size()); grown.failed())
            return grown;
    movie.insert(movie.begin() + (std::ptrdiff_t)boxes.back().end(), bytes.begin(), bytes.end());
    return juce::Result::ok();
}

// Besides the type, this checks that the box fills the vector exactly. As every layout is read
// through here, a size that no longer agrees with the bytes after an insertion is caught at the
// next reading.
juce::Result movieBox(const std::vector<std::uint8_t>& movie, IsoBox& moov)
{
    if (auto read = Boxes::header(movie.data(), 0, movie.size(), true, moov); read.failed())
        return read;
    if (moov.type != Boxes::type("moov") || moov.size != movie.size())
        return refuse("the movie box does not hold itself");
    return juce::Result::ok();
}

// The movie box of movie and its tracks.
juce::Result layoutOf(const std::vector<std::uint8_t>& movie, IsoBox& moov, std::vector<Track>& tracks)
{
    tracks.clear();
    auto read = movieBox(movie, moov);
    return read.failed() ? read : tracksOf(movie, moov, tracks);
}

// A track's one sample entry, with the boxes around it, outermost first.
juce::Result sampleEntry(const std::vector<std::uint8_t>& movie, const IsoBox& moov, const Track& track,
                         std::vector<IsoBox>& chain)
{
    const auto* bytes = movie.data();
    chain = {moov, track.trak};
    // Descends one level at a time to keep each box on the way. The finished chain is moov, trak,
    // mdia, minf, stbl, stsd and the entry, which is the order insertAtEnd needs to grow them all.
    for (const auto code :
         {Boxes::type("mdia"), Boxes::type("minf"), Boxes::type("stbl"), Boxes::type("stsd")})
    {
        IsoBox next;
        if (auto found = Boxes::descend(bytes, chain.back(), {code}, next); found.failed())
            return found;
        chain.push_back(next);
    }
    const auto& stsd = chain.back();
    // Four bytes of version and flags and a four-byte entry count come before the first entry,
    // hence the 8 here and below.
    if (stsd.size - stsd.headerSize < 8)
        return refuse("a track's 'stsd' box is too short");
    const auto entries = Boxes::read32(bytes + stsd.contentOffset() + 4);
    if (entries != 1)
        return refuse("the " + juce::String(track.handler == Boxes::type("soun") ? "sound" : "video") +
                      " track has " + juce::String(entries) + " sample descriptions, not one");
    IsoBox entry;
    if (auto read = Boxes::header(bytes, stsd.contentOffset() + 8, stsd.end(), false, entry); read.failed())
        return read;
    chain.push_back(entry);
    return juce::Result::ok();
}

// Chunk offsets are positions in the file, so media that lay after the movie box moves by as much
// as the box grew. With shiftFrom 5000 and growth 36, an offset of 5000 becomes 5036, while 400,
// before the box, stays. This goes through the tables of all tracks, as the media of each may have
// moved. It must run once only, after the last insertion, because it cannot tell a shifted offset
// from an old one.
juce::Result shiftChunkOffsets(std::vector<std::uint8_t>& movie, const std::vector<Track>& tracks,
                               std::uint64_t shiftFrom, std::uint64_t growth)
{
    std::vector<IsoBox> inside;
    for (const auto& track : tracks)
    {
        IsoBox stbl;
        if (auto found =
                Boxes::descend(movie.data(), track.trak,
                               {Boxes::type("mdia"), Boxes::type("minf"), Boxes::type("stbl")}, stbl);
            found.failed())
            return found;
        // inside is used again for each track, so the tables looked at below are those of this
        // track alone.
        if (auto read = Boxes::children(movie.data(), stbl.contentOffset(), stbl.end(), inside);
            read.failed())
            return read;
        for (const auto& table : inside)
        {
            const bool wide = table.type == Boxes::type("co64");
            if (!wide && table.type != Boxes::type("stco"))
                continue;
            const auto length = table.size - table.headerSize;
            auto* at = movie.data() + table.contentOffset();
            const std::uint64_t width = wide ? 8 : 4;
            // Dividing the space instead of multiplying the count keeps a huge count from
            // overflowing: a 24-byte 'stco' content has room for (24 - 8) / 4 = 4 entries.
            if (length < 8 || Boxes::read32(at + 4) > (length - 8) / width)
                return refuse("a chunk-offset table claims more entries than it holds");
            const auto count = Boxes::read32(at + 4);
            for (std::uint32_t i = 0; i < count; ++i)
            {
                auto* entry = at + 8 + i * width;
                const auto offset = wide ? Boxes::read64(entry) : Boxes::read32(entry);
                if (offset < shiftFrom)
                    continue;
                // A 32-bit table cannot be widened in place, so an offset that no longer fits is
                // refused: 4294967290 + 36 is past the largest value, 4294967295. Entries before
                // it have been changed by then, so the movie must be dropped after a failure.
                if (wide)
                    Boxes::write64(entry, offset + growth);
                else if (offset + growth > 0xffffffffu)
                    return refuse("the media would move past 4 GB, beyond its 32-bit chunk offsets");
                else
                    Boxes::write32(entry, (std::uint32_t)(offset + growth));
            }
        }
    }
    return juce::Result::ok();
}

// A write may take only part of the data or be interrupted by a signal, so this goes on from where
// the last one stopped. A write of 0 bytes counts as a failure, which keeps the loop from running
// forever.
bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto done = ::write(fd, at, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        at += done;
        size -= (std::size_t)done;
    }
    return true;
}
} // namespace

// The top-level boxes of a file and the bytes of its movie box. moov points into boxes, so boxes
// must not change once it is set and a Layout must not be copied. Its offset and size stay those
// in the file, even after movie has been edited and has grown.
struct SpatialAudioTagger::Layout
{
    std::vector<IsoBox> boxes;
    const IsoBox* moov = nullptr;
    std::vector<std::uint8_t> movie;
};

// Looks in the video tracks for either form of the metadata. False can also mean that the movie or
// a video track could not be read, so it does not prove that the metadata is absent.
bool SpatialAudioTagger::hasSphericalVideo(const std::vector<std::uint8_t>& movie)
{
    IsoBox moov;
    std::vector<Track> tracks;
    if (layoutOf(movie, moov, tracks).failed())
        return false;
    std::vector<IsoBox> inside;
    for (const auto& track : tracks)
    {
        if (track.handler != Boxes::type("vide") ||
            Boxes::children(movie.data(), track.trak.contentOffset(), track.trak.end(), inside).failed())
            continue;
        // The size is checked before the comparison, so a 'uuid' box too short to hold its
        // identifier is not read past its end.
        for (const auto& box : inside)
            if (box.type == Boxes::type("uuid") && box.size - box.headerSize >= 16 &&
                std::memcmp(movie.data() + box.contentOffset(), SpatialAudioBox::sphericalUuid, 16) == 0)
                return true;
        // The second version sits in the sample entry, as an 'sv3d' box; a byte search is enough to
        // tell it is there.
        const auto* begin = movie.data() + track.trak.offset;
        const std::uint8_t sv3d[] = {'s', 'v', '3', 'd'};
        if (std::search(begin, begin + track.trak.size, sv3d, sv3d + 4) != begin + track.trak.size)
            return true;
    }
    return false;
}

// Makes all its checks on the tracks and the channel count before the first insertion. A failure
// after that leaves movie partly changed, so the caller has to throw it away; both callers here
// return without writing it. shiftFrom is the end of the movie box in the file as it was before.
juce::Result SpatialAudioTagger::rewriteMovie(std::vector<std::uint8_t>& movie, const Request& request,
                                              std::uint64_t shiftFrom)
{
    IsoBox moov;
    std::vector<Track> tracks;
    if (auto read = layoutOf(movie, moov, tracks); read.failed())
        return read;

    const Track* sound = nullptr;
    int sounds = 0, videos = 0;
    for (const auto& track : tracks)
    {
        if (track.handler == Boxes::type("soun"))
            sound = &track, ++sounds;
        if (track.handler == Boxes::type("vide"))
            ++videos;
    }
    if (sounds != 1)
        return refuse("the file has " + juce::String(sounds) + " audio tracks; it must have exactly one");
    // A request without video boxes tags the sound alone, and then the number of video tracks does
    // not matter.
    const bool addsVideoBoxes = !request.videoTrackBoxes.empty() || !request.videoEntryBoxes.empty();
    if (addsVideoBoxes)
    {
        if (videos != 1)
            return refuse("the file has " + juce::String(videos) +
                          " video tracks; spherical metadata needs one");
        if (hasSphericalVideo(movie))
            return refuse("the video already has spherical metadata");
    }

    std::vector<IsoBox> chain;
    if (auto found = sampleEntry(movie, moov, *sound, chain); found.failed())
        return found;
    SoundSampleEntry entry;
    if (auto described = SoundSampleEntry::read(movie.data(), chain.back(), entry); described.failed())
        return described;
    // The box maps each channel of the track, so the count has to match exactly: 4, or 6 with the
    // head-locked pair.
    const auto wanted = (std::uint32_t)SpatialAudioBox::channelsFor(request.headLockedStereo);
    if (entry.channels != wanted)
        return refuse("the audio track has " + juce::String(entry.channels) +
                      " channels; the spatial-audio box needs " + juce::String(wanted));
    std::vector<IsoBox> entryBoxes;
    if (auto read = Boxes::children(movie.data(), entry.boxesStart, chain.back().end(), entryBoxes);
        read.failed())
        return read;
    if (Boxes::find(entryBoxes, Boxes::type("SA3D")) != nullptr)
        return refuse("the audio track already has a spatial-audio box");

    // Kept to work out the growth at the end from all the insertions together.
    const auto before = movie.size();
    // chain and sound describe the movie before this insertion and are not used after it.
    if (auto added = insertAtEnd(movie, chain, SpatialAudioBox::make(request.headLockedStereo));
        added.failed())
        return added;
    // Every box after the new one moved: the layout is read again before each change.
    const auto reread = [&] { return layoutOf(movie, moov, tracks); };
    if (addsVideoBoxes)
    {
        if (auto read = reread(); read.failed())
            return read;
        // There is exactly one video track, as checked above, and insertions add no tracks, so the
        // search finds it.
        const auto video = std::find_if(tracks.begin(), tracks.end(),
                                        [](const Track& t) { return t.handler == Boxes::type("vide"); });
        // The entry's boxes first: they lie inside the track, before its end.
        if (!request.videoEntryBoxes.empty())
        {
            std::vector<IsoBox> videoChain;
            if (auto found = sampleEntry(movie, moov, *video, videoChain); found.failed())
                return found;
            if (auto added = insertAtEnd(movie, videoChain, request.videoEntryBoxes); added.failed())
                return added;
            if (auto read = reread(); read.failed())
                return read;
        }
        if (!request.videoTrackBoxes.empty())
        {
            // Reading the layout again has refilled tracks, so the earlier iterator is no longer
            // valid and the track has to be looked up anew.
            const auto again = std::find_if(tracks.begin(), tracks.end(),
                                            [](const Track& t) { return t.handler == Boxes::type("vide"); });
            if (auto added = insertAtEnd(movie, {moov, again->trak}, request.videoTrackBoxes); added.failed())
                return added;
        }
    }

    // The offset tables may have moved too, so they are found in the final layout.
    if (auto read = reread(); read.failed())
        return read;
    // The growth is the sum of all insertions: an 'SA3D' box of 36 bytes and 500 bytes of video
    // boxes shift the media by 536.
    return shiftChunkOffsets(movie, tracks, shiftFrom, movie.size() - before);
}

// Fills layout, which must be fresh, as a moov left from an earlier call would count as a second
// one. Only the movie box is loaded; the media stays in the file.
juce::Result SpatialAudioTagger::readMovie(juce::InputStream& in, std::uint64_t size, Layout& layout)
{
    if (auto walked = Boxes::topLevel(in, size, layout.boxes); walked.failed())
        return walked;
    for (const auto& box : layout.boxes)
        if (box.type == Boxes::type("moov"))
        {
            if (layout.moov != nullptr)
                return refuse("the file has two movie ('moov') boxes");
            // The list of boxes is complete at this point, so the pointer stays valid as long as
            // layout is unchanged.
            layout.moov = &box;
        }
    if (layout.moov == nullptr)
        return refuse("no movie ('moov') box: not a QuickTime or MP4 file");
    if (layout.moov->size > maximumMovieBytes)
        return refuse("the movie box is " + juce::String((juce::int64)layout.moov->size) +
                      " bytes, too large");
    layout.movie.resize((std::size_t)layout.moov->size);
    if (!in.setPosition((juce::int64)layout.moov->offset) ||
        in.read(layout.movie.data(), (int)layout.movie.size()) != (int)layout.movie.size())
        return refuse("cannot read the movie box");
    // A movie box that runs to the end of the file says so with a size of 0: write it out.
    if (Boxes::read32(layout.movie.data()) == 0)
    {
        if (layout.moov->size > 0xffffffffu)
            return refuse("the movie box is too large");
        Boxes::write32(layout.movie.data(), (std::uint32_t)layout.moov->size);
    }
    return juce::Result::ok();
}

// Copies the spherical boxes of the first video track as raw bytes: those beside its media go to
// trackBoxes and those in its sample entry to entryBoxes, the two places rewriteMovie inserts such
// boxes. Without a video track or such boxes both come back empty and the result is still ok, so
// the caller tells from the vectors whether there was anything to copy.
juce::Result SpatialAudioTagger::sphericalBoxesOf(const juce::File& file,
                                                  std::vector<std::uint8_t>& trackBoxes,
                                                  std::vector<std::uint8_t>& entryBoxes)
{
    trackBoxes.clear();
    entryBoxes.clear();
    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return refuse("cannot read " + file.getFullPathName().quoted('\''));
    Layout layout;
    if (auto read = readMovie(in, (std::uint64_t)in.getTotalLength(), layout); read.failed())
        return read;
    const auto& movie = layout.movie;
    IsoBox moov;
    std::vector<Track> tracks;
    if (auto read = layoutOf(movie, moov, tracks); read.failed())
        return read;
    const auto append = [&movie](std::vector<std::uint8_t>& to, const IsoBox& box)
    {
        to.insert(to.end(), movie.begin() + (std::ptrdiff_t)box.offset,
                  movie.begin() + (std::ptrdiff_t)box.end());
    };
    std::vector<IsoBox> inside;
    for (const auto& track : tracks)
    {
        if (track.handler != Boxes::type("vide"))
            continue;
        if (auto read = Boxes::children(movie.data(), track.trak.contentOffset(), track.trak.end(), inside);
            read.failed())
            return read;
        for (const auto& box : inside)
            if (box.type == Boxes::type("uuid") && box.size - box.headerSize >= 16 &&
                std::memcmp(movie.data() + box.contentOffset(), SpatialAudioBox::sphericalUuid, 16) == 0)
                append(trackBoxes, box);
        std::vector<IsoBox> chain;
        if (auto found = sampleEntry(movie, moov, track, chain); found.failed())
            return found;
        // A visual sample entry's own fields take 78 bytes.
        const auto& entry = chain.back();
        // An entry whose child boxes cannot be read is not an error: the boxes already found in
        // the track are still returned.
        if (entry.size - entry.headerSize < 78 ||
            Boxes::children(movie.data(), entry.contentOffset() + 78, entry.end(), inside).failed())
            return juce::Result::ok();
        for (const auto& box : inside)
            if (box.type == Boxes::type("st3d") || box.type == Boxes::type("sv3d"))
                append(entryBoxes, box);
        break;
    }
    return juce::Result::ok();
}

// Writes three parts to fd: the file up to the movie box, the edited box, and the rest of the
// file. The box is edited before the first write, so a refused file leaves fd untouched. fd is not
// closed here, and bytesWritten stays 0 unless everything was written.
juce::Result SpatialAudioTagger::copyTagged(const juce::File& input, int fd, const Request& request,
                                            juce::int64& bytesWritten)
{
    bytesWritten = 0;
    juce::FileInputStream in(input);
    if (in.failedToOpen())
        return refuse("cannot read " + input.getFullPathName().quoted('\''));
    const auto size = (std::uint64_t)in.getTotalLength();
    Layout layout;
    if (auto read = readMovie(in, size, layout); read.failed())
        return read;
    // Keeps the box's old place and size, which say what to leave out of the copy.
    const auto moov = *layout.moov;
    if (auto rewritten = rewriteMovie(layout.movie, request, moov.end()); rewritten.failed())
        return rewritten;

    std::vector<char> buffer(1 << 20);
    const auto copy = [&](std::uint64_t from, std::uint64_t to)
    {
        if (!in.setPosition((juce::int64)from))
            return false;
        for (auto at = from; at < to;)
        {
            // At most one buffer of 1 MiB at a time, so the count fits an int for media of any
            // length.
            const int n = (int)juce::jmin<std::uint64_t>(buffer.size(), to - at);
            if (in.read(buffer.data(), n) != n || !writeAll(fd, buffer.data(), (std::size_t)n))
                return false;
            at += (std::uint64_t)n;
        }
        return true;
    };
    if (!copy(0, moov.offset) || !writeAll(fd, layout.movie.data(), layout.movie.size()) ||
        !copy(moov.end(), size))
        return refuse("writing the tagged copy failed (disk full?)");
    // A file of 1000000 bytes whose movie box grows from 5000 to 5036 gives 1000036.
    bytesWritten = (juce::int64)(size + layout.movie.size() - moov.size);
    return juce::Result::ok();
}

// Writes only the movie box, so a long recording is tagged without copying its media. This works
// only when the box comes last, where it can grow past the old end of the file without running
// over another box.
juce::Result SpatialAudioTagger::tagInPlace(const juce::File& file, const Request& request)
{
    Layout layout;
    {
        juce::FileInputStream in(file);
        if (in.failedToOpen())
            return refuse("cannot read " + file.getFullPathName().quoted('\''));
        if (auto read = readMovie(in, (std::uint64_t)in.getTotalLength(), layout); read.failed())
            return read;
    }
    const auto moov = *layout.moov;
    if (&layout.boxes.back() != layout.moov)
        return refuse("the movie box is not the file's last box");
    if (auto rewritten = rewriteMovie(layout.movie, request, moov.end()); rewritten.failed())
        return rewritten;

    // The input stream is closed by now. JUCE opens an existing file without emptying it, so the
    // media before the box stays. The edited box is never shorter than the old one, so nothing of
    // the old one is left behind it.
    juce::FileOutputStream out(file);
    if (out.failedToOpen() || !out.setPosition((juce::int64)moov.offset) ||
        !out.write(layout.movie.data(), layout.movie.size()))
        return refuse("writing the movie box failed (disk full?)");
    // The stream buffers its writes, so an error may show only when the buffer goes out; the
    // status is read after that.
    out.flush();
    return out.getStatus();
}
} // namespace kalto
