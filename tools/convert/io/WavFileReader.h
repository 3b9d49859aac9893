#pragma once

#include "io/TakeMetadata.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kalto
{
// Reads WAV files as they really are on disk, trusting the file over its header: a data chunk
// cut short (a take ended by a power loss, a copy cut off) yields the frames present; a plain RIFF
// whose size fields are placeholders (0, 0xFFFFFFFF) or wrapped past 4 GiB, with the data as its
// last chunk, yields every whole frame up to the end of the file. RF64 and BW64 sizes come from
// their ds64 chunk. PCM of 8 to 32 bits and 32- or 64-bit floating point, plain or extensible.
class WavFileReader
{
public:
    ~WavFileReader();

    // True when the file starts as a RIFF, RF64 or BW64 file does.
    static bool isRiffFile(const juce::File& file);

    // Parses the header; on failure returns nullptr and the reason in error, phrased to follow the
    // file's name ("is ...", "has ...").
    static std::unique_ptr<WavFileReader> open(const juce::File& file, juce::String& error);

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    bool isFloatingPoint() const noexcept { return isFloat; }

    // The whole frames present in the file, which is what gets read.
    juce::int64 getLengthInFrames() const noexcept { return lengthInFrames; }

    // Why the length differs from what the header says, phrased like the errors; empty when it
    // does not.
    const juce::String& getWarning() const noexcept { return warning; }

    const TakeMetadata& getMetadata() const noexcept { return metadata; }

    // Reads frames [start, start + numFrames) of every channel into dest[channel], with full scale
    // at 1.0. Any thread, one at a time.
    juce::Result read(double* const* dest, juce::int64 start, int numFrames);

private:
    WavFileReader() = default;
    juce::Result parse();
    bool chunksRunToEnd(juce::int64 position) const;

    int fd = -1;
    juce::int64 fileSize = 0;
    int numChannels = 0, bitsPerSample = 0, blockAlign = 0;
    bool isFloat = false;
    double sampleRate = 0.0;
    juce::int64 dataStart = 0, lengthInFrames = 0;
    juce::String warning;
    TakeMetadata metadata;
    std::vector<char> buffer;
    std::vector<double*> cursors;
};
} // namespace kalto
