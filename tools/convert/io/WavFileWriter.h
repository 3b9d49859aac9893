#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace kalto
{
// Writes a WAVE_FORMAT_EXTENSIBLE file (channel mask 0 for B-format, whose channels feed no speaker)
// through a file descriptor, in blocks of bufferBytes. Room for a ds64 chunk is kept as a
// JUNK chunk ahead of the format, so a file that grows past 4 GiB is finished as RF64 in place.
class WavFileWriter
{
public:
    struct Format
    {
        double sampleRate = 48000.0;
        int numChannels = 4;
        int bitsPerSample = 24; // 16, 24 or 32 (integer), 32 (float)
        bool isFloat = false;
        // The ambisonic B-format sub-format GUID instead of the standard PCM/float one (.amb files).
        bool ambisonicSubFormat = false;
        juce::uint32 channelMask = 0; // 0: no speaker positions; 3: front left and right
    };

    // Writes the header to fd, which must be empty and open for writing; bext and ixml are the
    // chunks' payloads, each left out when empty.
    juce::Result open(int fd, const Format& format, const std::string& bext, const std::string& ixml);

    // Appends numFrames frames; samples[c] holds channel c: integer steps (not shifted), or for
    // floats the float's bits.
    juce::Result write(const int* const* samples, int numFrames);

    // Writes what is buffered and fills in the sizes: plain RIFF up to 4 GiB, RF64 above.
    juce::Result finish();

    juce::int64 getFramesWritten() const noexcept { return framesWritten; }

    // Small enough to stay in the cache between packing the frames and pwrite copying them.
    static constexpr int bufferBytes = 64 * 1024;

    // For tests: the largest RIFF size written as plain RIFF (0xFFFFFFFF unless changed).
    void setLargestPlainRiffSize(juce::uint64 bytes) noexcept { largestPlainRiff = bytes; }

private:
    juce::Result flush();
    juce::Result writeAt(const std::string& bytes, juce::int64 offset);

    int fd = -1;
    Format format;
    int bytesPerSample = 3, blockAlign = 12;
    juce::int64 dataStart = 0, dataBytes = 0, framesWritten = 0;
    std::vector<unsigned char> buffer; // bufferFrames frames and 4 bytes of slack
    int bufferFrames = 0;
    size_t used = 0;
    juce::uint64 largestPlainRiff = 0xffffffffu;
};
} // namespace kalto
