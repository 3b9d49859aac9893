#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Any bytes as a QuickTime or MP4 file through kalto::SpatialAudioTagger::copyTagged, which walks
// its boxes, rewrites the movie box and copies the rest. A file is either refused with a one-line
// reason, or copied with
// - exactly the spatial-audio box's 36 bytes more, the box present once,
// - top-level boxes that still walk, and
// - a second tagging of the copy refused because the box is there.
// Returns what was violated, or an empty string.
class MovieTaggerCheck
{
public:
    static juce::String run(const void* data, std::size_t size);
};
