#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Any bytes as a WAV, RF64 or BW64 file through kalto::WavFileReader. A file is either refused with
// a one-line reason, or opened with
// - a channel count, sample format and sample rate the reader claims to handle,
// - no more frames than the file's bytes can hold, every one of which reads back, integer samples
//   within full scale,
// - a bext chunk that writes out and reads back to the same fields.
// Returns what was violated, or an empty string.
class WavReaderCheck
{
public:
    static juce::String run(const void* data, std::size_t size);
};
