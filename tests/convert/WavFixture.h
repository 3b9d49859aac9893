#pragma once

#include "TestAudio.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// WAV files made byte by byte, so that any header field can say what a damaged or unusual file
// says: sizes that are placeholders, wrapped or too long, 64-bit floats, RF64, bext and iXML.
struct WavFixture
{
    enum class Container
    {
        riff,
        rf64
    };

    TestAudio audio;
    int bits = 16; // 8, 16, 24, 32; with isFloat 32 or 64
    bool isFloat = false;
    int formatTag = 0; // 0: 1 (PCM) or 3 (float) as isFloat says
    Container container = Container::riff;
    std::optional<juce::uint32> dataSizeField; // what the data chunk's size says instead of the truth
    std::string bext, ixml;                    // chunk payloads written before the data, when not empty
    std::string afterData;                     // bytes appended after the data chunk (e.g. a whole chunk)
    std::optional<juce::int64> cutAt;          // the file ends after this many bytes

    void write(const juce::File& file) const;

    // The offset of the first audio byte in files written by write().
    juce::int64 dataOffset() const;

    // A chunk: id, little-endian size, payload and the pad byte after an odd payload.
    static std::string chunk(const char* id, const std::string& payload);

    // A bext payload with these fields (version 2, empty coding history unless given).
    static std::string bextPayload(const std::string& description, const std::string& originator,
                                   juce::uint64 timeReference, const std::string& codingHistory = {});

    static std::string le(juce::uint64 value, int bytes);

    // The payload of the first chunk called id in a RIFF file, or nothing.
    static std::optional<std::string> findChunk(const juce::File& file, const char* id);
};
