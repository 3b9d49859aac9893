#pragma once

#include "io/IsoBoxes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace kalto
{
// Adds the spatial-audio box to a QuickTime or MP4 file's one sound track, and where asked the
// spherical-video box to its video track. The boxes go into the movie ('moov') box; every box
// around them grows by their size, and when media data follows the movie box its chunk offsets
// move by as much. Files it cannot describe exactly (no or several sound tracks, another channel
// count, a box already there, sizes that do not add up) are refused with one line.
class SpatialAudioTagger
{
public:
    struct Request
    {
        bool headLockedStereo = false; // 6 channels, the last two a head-locked stereo bed
        // Spherical-video boxes for the one video track: appended to the track (the first version's
        // 'uuid') and to its sample entry (the second version's 'st3d' and 'sv3d').
        std::vector<std::uint8_t> videoTrackBoxes, videoEntryBoxes;
    };

    // The spherical-video boxes of a file's video track, as Request takes them; none when it has
    // none.
    static juce::Result sphericalBoxesOf(const juce::File& file, std::vector<std::uint8_t>& trackBoxes,
                                         std::vector<std::uint8_t>& entryBoxes);

    // Rewrites the movie box held whole in movie; chunk offsets at or beyond shiftFrom (file bytes)
    // move by the growth.
    static juce::Result rewriteMovie(std::vector<std::uint8_t>& movie, const Request& request,
                                     std::uint64_t shiftFrom);

    // Writes a tagged copy of input to the descriptor fd; the input is only read. Returns the bytes
    // written in bytesWritten.
    static juce::Result copyTagged(const juce::File& input, int fd, const Request& request,
                                   juce::int64& bytesWritten);

    // Tags a file whose movie box is its last box where it lies: only the movie box is rewritten.
    static juce::Result tagInPlace(const juce::File& file, const Request& request);

    // Whether the video track of the movie box carries spherical-video metadata (either version).
    static bool hasSphericalVideo(const std::vector<std::uint8_t>& movie);

    // The largest movie box read into memory.
    static constexpr std::uint64_t maximumMovieBytes = 256u << 20;

private:
    struct Layout;
    static juce::Result readMovie(juce::InputStream& in, std::uint64_t size, Layout& layout);
};
} // namespace kalto
