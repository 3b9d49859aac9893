#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kalto
{
// Writes a FLAC file through a file descriptor with libFLAC, with a Vorbis comment block: FLAC has
// no chunks for a recorder's metadata, but its comments are where players and tools look for what
// the channels are.
class FlacFileWriter
{
public:
    using Comments = std::vector<std::pair<std::string, std::string>>; // name, value

    struct Format
    {
        double sampleRate = 48000.0;
        int numChannels = 4;
        int bitsPerSample = 24; // 16 or 24
    };

    FlacFileWriter();
    ~FlacFileWriter();

    // Starts the stream in fd, which must be empty, open for writing and seekable (the stream
    // information at the start is rewritten when the file is finished).
    juce::Result open(int fd, const Format& format, const Comments& comments);

    // Appends numFrames frames; samples[c] holds channel c as integer steps (not shifted).
    juce::Result write(const int* const* samples, int numFrames);

    // Encodes what is buffered, rewrites the stream information and closes the stream.
    juce::Result finish();

private:
    void release();

    struct Encoder;
    std::unique_ptr<Encoder> encoder;
};
} // namespace kalto
