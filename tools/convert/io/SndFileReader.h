#pragma once

#include <juce_core/juce_core.h>
#include <sndfile.h>

#include <memory>
#include <vector>

namespace kalto
{
// Reads AIFF, AIFF-C and FLAC inputs through libsndfile, whose parsers are fuzzed upstream: PCM of
// 8 to 32 bits and 32- or 64-bit floating point. A FLAC header that claims more frames than its file
// could hold is refused; a file that ends before its claimed length fails the read that reaches
// the end. Any thread, one at a time.
class SndFileReader
{
public:
    ~SndFileReader();

    // Opens and checks the file; on failure returns nullptr and the reason in error, phrased to
    // follow the file's name.
    static std::unique_ptr<SndFileReader> open(const juce::File& file, juce::String& error);

    int getNumChannels() const noexcept { return info.channels; }
    double getSampleRate() const noexcept { return (double)info.samplerate; }
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    bool isFloatingPoint() const noexcept { return isFloat; }
    juce::int64 getLengthInFrames() const noexcept { return (juce::int64)info.frames; }

    // Reads frames [start, start + numFrames) of every channel into dest[channel], with full scale
    // at 1.0: integer samples exactly, as left-justified 32-bit values times 2^-31.
    juce::Result read(double* const* dest, juce::int64 start, int numFrames);

private:
    SndFileReader() = default;

    SNDFILE* sound = nullptr;
    SF_INFO info{};
    int bitsPerSample = 0;
    bool isFloat = false;
    juce::int64 position = 0;
    std::vector<int> ints;
    std::vector<double> doubles;
};
} // namespace kalto
