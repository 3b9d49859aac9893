#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Any bytes as a recorder's bext and iXML on their way into a B-format file: read as an input's
// metadata, described for the output, written into a WAV header and read back from it. The input
// is a format byte, a 16-bit little-endian bext length, the bext payload and the iXML. It requires
// - an output iXML that parses, has a BWFXML root and writes out again byte for byte,
// - every element of a parseable recorder iXML carried in order (the track list and the ambisonic
//   fields apart, which describe the new channels), and a warning when the iXML is not carried,
// - a header that reads back to the same bext fields and the same iXML.
// Returns what was violated, or an empty string.
class MetadataRoundTripCheck
{
public:
    static juce::String run(const void* data, std::size_t size);
};
