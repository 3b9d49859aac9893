#pragma once

#include "io/IsoBoxes.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kalto
{
// A sound sample description of a QuickTime or MP4 file: where its child boxes start and how many
// channels its audio has. MP4 writes a stand-in 2 in the description's own count, so for AAC the
// count comes from the decoder configuration in 'esds' (its channel configuration, or the program
// configuration it points to) and for Opus from 'dOps'.
class SoundSampleEntry
{
public:
    // Reads the sample entry box entry of bytes.
    static juce::Result read(const std::uint8_t* bytes, const IsoBox& entry, SoundSampleEntry& found);

    std::uint64_t boxesStart = 0; // the first child box
    std::uint32_t channels = 0;

    // The channels an AAC AudioSpecificConfig describes, or 0 when it cannot tell.
    static std::uint32_t aacChannels(const std::uint8_t* config, std::size_t size);
};
} // namespace kalto
