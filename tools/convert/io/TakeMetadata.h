#pragma once

#include "core/OutputFormats.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kalto
{
// What a field recorder says about a take besides its audio: the Broadcast-WAV "bext" chunk and
// the "iXML" chunk, read from the input and carried to the B-format file. Text fields are kept
// as the bytes the recorder wrote, so nothing is lost to a change of character set.
struct TakeMetadata
{
    bool hasBext = false;
    std::string description, originator, originatorReference, originationDate, originationTime;
    juce::uint64 timeReference = 0; // samples since midnight of the first sample
    int bextVersion = 0;
    std::array<juce::uint8, 64> umid{};
    std::string codingHistory;

    std::string ixml; // the chunk's text, empty when the input has none

    // Name and value pairs for a FLAC output's Vorbis comments (see conventionComments).
    std::vector<std::pair<std::string, std::string>> comments;

    bool isEmpty() const noexcept { return !hasBext && ixml.empty(); }

    // Fills the bext fields from a chunk's payload; false when it is too short to be one.
    bool readBext(const void* data, size_t size);

    // A bext chunk's payload for these fields: version 2 layout, loudness fields unset.
    std::string makeBextChunk() const;

    // What the output of a conversion carries: the same fields, a coding-history line for this
    // conversion, and an iXML that names the output channels and its ambisonic convention.
    // ixmlWarning is set when the recorder's iXML could not be parsed and had to be left out.
    TakeMetadata describeOutput(OutputFormat format, double sampleRate, int bits,
                                juce::String& ixmlWarning) const;

    // What a FLAC output says of its channels, which have no other place there: the channel mask
    // WAV would carry (0: no speaker positions, for B-format) and the ambisonic convention's format,
    // channel ordering, normalisation and order.
    static std::vector<std::pair<std::string, std::string>> conventionComments(OutputFormat format);
};
} // namespace kalto
