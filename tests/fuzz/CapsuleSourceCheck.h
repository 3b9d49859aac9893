#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Any bytes as the converter's input through kalto::CapsuleFileSource, the way the command opens
// it. The first byte chooses the shape: one file of any type (WAV, AIFF or FLAC), or four mono files
// of which the fuzzed one is capsule 1 to 4 and the others are valid 64-frame recordings. A lone file
// is also looked at as a card's would be (kalto::CardScanner): it makes one take or is skipped with
// a one-line reason. The source is either refused with a one-line reason, or opened with
// - a sample rate inside the readable range,
// - no more frames than the fuzzed file could hold (a header that claims gigabytes is refused
//   before anything is allocated for it),
// - every frame readable, except that a FLAC stream may end before its header's length: that read
//   fails with a reason.
// Returns what was violated, or an empty string.
class CapsuleSourceCheck
{
public:
    static juce::String run(const void* data, std::size_t size);
};
