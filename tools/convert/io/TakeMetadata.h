#pragma once

#include "core/OutputFormats.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>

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

    bool isEmpty() const noexcept { return !hasBext && ixml.empty(); }

    // Fills the bext fields from a chunk's payload; false when it is too short to be one.
    bool readBext(const void* data, size_t size);

    // A bext chunk's payload for these fields: version 2 layout, loudness fields zero.
    std::string makeBextChunk() const;

    // What the output of a conversion carries: the same fields, a coding-history line for this
    // conversion, and an iXML that names the output channels and its ambisonic convention.
    // ixmlWarning is set when the recorder's iXML could not be parsed and had to be left out.
    TakeMetadata describeOutput(OutputFormat format, double sampleRate, int bits,
                                juce::String& ixmlWarning) const;
};
} // namespace kalto
