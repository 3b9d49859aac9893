/*
 * Opens the input as a WAV file and, if the reader accepts it, holds the reader to its own claims:
 * first the format, then the length, then the samples, and last the bext. The order matters, since
 * the buffers and the size calculation rely on the channel count and sample width having been
 * checked.
 */
#include "WavReaderCheck.h"

#include "ScratchInput.h"
#include "TakeMetadataComparison.h"
#include "io/SampleRateRange.h"
#include "io/WavFileReader.h"

#include <vector>

juce::String WavReaderCheck::run(const void* data, std::size_t size)
{
    const auto file = ScratchInput::write("input.wav", data, size);
    juce::String error;
    auto reader = kalto::WavFileReader::open(file, error);
    // A refusal passes only with a reason that is neither empty nor broken over lines.
    if (reader == nullptr)
        return error.isEmpty() || error.containsAnyOf("\r\n") ? "refused without a one-line reason: " + error
                                                              : juce::String();

    const int channels = reader->getNumChannels(), bits = reader->getBitsPerSample();
    if (channels < 1 || channels > 65535)
        return "opened with " + juce::String(channels) + " channels";
    if (!kalto::SampleRateRange::contains(reader->getSampleRate()))
        return "opened at " + juce::String(reader->getSampleRate()) + " Hz";
    const bool formatOk = reader->isFloatingPoint() ? (bits == 32 || bits == 64)
                                                    : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!formatOk)
        return "opened with " + juce::String(bits) + "-bit samples";

    // The header is 12 bytes, 'fmt ' 24 and the data chunk's own 8: the frames must be there.
    const juce::int64 frames = reader->getLengthInFrames();
    // A 50-byte file has room for 6 bytes of samples, so 3 frames of mono 16-bit audio pass and 4
    // do not. In a file under 44 bytes the right side is negative, and even a claim of no frames
    // fails.
    if (frames < 0 || frames * channels * (bits / 8) > (juce::int64)size - 44)
        return "claims " + juce::String(frames) + " frames in a " + juce::String((juce::int64)size) +
               "-byte file";

    // Holds the buffers to about 65536 samples over all channels together: 4 channels read 16384
    // frames at a time, 65535 channels read one.
    const int block = juce::jmax(1, 65536 / channels);
    std::vector<std::vector<double>> samples((size_t)channels, std::vector<double>((size_t)block));
    std::vector<double*> pointers;
    for (auto& channel : samples)
        pointers.push_back(channel.data());
    for (juce::int64 start = 0; start < frames; start += block)
    {
        // The last block is cut to the frames that remain, so the reader is not asked to go past
        // the length it claimed.
        const int n = (int)juce::jmin<juce::int64>(block, frames - start);
        if (auto read = reader->read(pointers.data(), start, n); read.failed())
            return "frame " + juce::String(start) + " of " + juce::String(frames) +
                   " does not read: " + read.getErrorMessage();
        // Only integer formats are bounded, as floating-point files may hold values beyond full
        // scale. The upper end is exclusive because the positive maximum of a signed sample is one
        // step short of its negative one.
        if (!reader->isFloatingPoint())
            for (const auto& channel : samples)
                for (int i = 0; i < n; ++i)
                    if (!(channel[(size_t)i] >= -1.0 && channel[(size_t)i] < 1.0))
                        return "integer sample " + juce::String(channel[(size_t)i]) + " outside full scale";
    }

    const auto& metadata = reader->getMetadata();
    if (metadata.hasBext)
    {
        // Compares fields and not bytes, so the chunk written may be laid out differently from the
        // input's own.
        const auto chunk = metadata.makeBextChunk();
        kalto::TakeMetadata again;
        if (!again.readBext(chunk.data(), chunk.size()))
            return "the bext chunk written from the input's does not read";
        if (auto difference = TakeMetadataComparison::bextDifference(metadata, again);
            difference.isNotEmpty())
            return "bext round trip: " + difference;
    }
    return {};
}
