/*
 * Presents one or four audio files as a single four-channel stream of doubles. open() checks each
 * file in turn, keeps one reader per file and takes the first file's rate and length as the
 * reference for the others. readNext() then drives the readers from one shared frame position,
 * decoding into the integer buffers in raw and converting from there into the caller's buffer.
 * Each successful call continues where the last one ended, and beyond the final frame it delivers
 * silence.
 */
#include "CapsuleFileSource.h"

#include <cstring>

namespace
{
juce::String describe(const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

// An 8-bit file maps to int16, a 20-bit one to int24, and 32-bit integers go to float32 just as
// floating-point files do.
ConversionSettings::SampleFormat nativeFormatOf(const juce::AudioFormatReader& reader)
{
    using SampleFormat = ConversionSettings::SampleFormat;
    if (reader.usesFloatingPointData || reader.bitsPerSample > 24)
        return SampleFormat::float32;
    return reader.bitsPerSample > 16 ? SampleFormat::int24 : SampleFormat::int16;
}
} // namespace

std::unique_ptr<CapsuleFileSource> CapsuleFileSource::open(const std::vector<juce::File>& files,
                                                           juce::String& error)
{
    if (files.size() != 1 && files.size() != 4)
    {
        error = "give one 4-channel file or four mono files, not " + juce::String((int)files.size());
        return nullptr;
    }

    std::unique_ptr<CapsuleFileSource> source(new CapsuleFileSource());
    source->formats.registerBasicFormats();
    source->inputFiles = files;

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto& file = files[i];
        if (file.isDirectory())
        {
            error = "input " + describe(file) + " is a folder";
            return nullptr;
        }
        if (!file.existsAsFile())
        {
            error = "input " + describe(file) + " does not exist";
            return nullptr;
        }
        if (!file.hasReadAccess())
        {
            error = "input " + describe(file) + " cannot be read (permission denied)";
            return nullptr;
        }

        // The buffered stream takes over the pointer that release() gives up and deletes it with
        // itself, because its last argument is true.
        auto stream = file.createInputStream();
        if (stream == nullptr)
        {
            error = "input " + describe(file) + " cannot be read";
            return nullptr;
        }
        // The framework's WAV and AIFF readers ask for a few kilobytes at a time; a large buffer
        // turns that into one system call per quarter megabyte.
        std::unique_ptr<juce::AudioFormatReader> reader(source->formats.createReaderFor(
            std::make_unique<juce::BufferedInputStream>(stream.release(), 1 << 18, true)));
        if (reader == nullptr)
        {
            error = "input " + describe(file) + " is not a WAV, AIFF or FLAC file";
            return nullptr;
        }
        // A length of zero passes, so an empty recording opens as a source without frames.
        if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        {
            error = "input " + describe(file) + " has no valid sample rate or length";
            return nullptr;
        }

        // Both layouts add up to four channels, which readNext() relies on when it numbers
        // channels across the readers.
        const int expectedChannels = files.size() == 1 ? 4 : 1;
        if ((int)reader->numChannels != expectedChannels)
        {
            const int channels = (int)reader->numChannels;
            error = "input " + describe(file) + " has " + juce::String(channels) +
                    (channels == 1 ? " channel; " : " channels; ") +
                    (files.size() == 1 ? "a single input must hold the four capsules"
                                       : "each of four inputs must be mono");
            return nullptr;
        }

        if (i == 0)
        {
            source->sampleRate = reader->sampleRate;
            source->lengthInFrames = reader->lengthInSamples;
            source->nativeFormat = nativeFormatOf(*reader);
        }
        else
        {
            // The rates must be equal because nothing here resamples; one position serves all the
            // readers, so a given frame number has to mean the same moment in each file.
            if (reader->sampleRate != source->sampleRate)
            {
                error = "input " + describe(file) + " runs at " + juce::String(reader->sampleRate) +
                        " Hz but " + describe(files[0]) + " at " + juce::String(source->sampleRate) + " Hz";
                return nullptr;
            }
            if (reader->lengthInSamples != source->lengthInFrames)
            {
                error = "input " + describe(file) + " has " + juce::String(reader->lengthInSamples) +
                        " frames but " + describe(files[0]) + " has " + juce::String(source->lengthInFrames);
                return nullptr;
            }
            // The formats are declared from coarsest to finest; the finest input decides.
            source->nativeFormat = std::max(source->nativeFormat, nativeFormatOf(*reader));
        }

        // Readers keep the order of inputFiles: the shared index names the right file in a read
        // error and fixes which output channels it fills.
        source->readers.push_back(std::move(reader));
    }

    source->raw.assign(4, {});
    return source;
}

juce::Result CapsuleFileSource::readNext(juce::AudioBuffer<double>& dest, int numFrames)
{
    jassert(dest.getNumChannels() >= 4 && numFrames <= dest.getNumSamples());

    // With 1000 frames in total, position 900 and 256 requested, available is 100 and the other
    // 156 frames become silence. At the end it is 0.
    const int available = (int)juce::jlimit<juce::int64>(0, numFrames, lengthInFrames - position);
    // Growing to numFrames rather than available lets later calls of the same size reuse the
    // buffers without allocating.
    for (auto& channel : raw)
        if ((int)channel.size() < available)
            channel.resize((size_t)numFrames);

    // First output channel of the current reader: 0, 1, 2, 3 for mono files, and 0 for the single
    // four-channel file.
    int channel = 0;
    for (size_t r = 0; r < readers.size(); ++r)
    {
        auto& reader = readers[r];
        const int numChannels = (int)reader->numChannels;
        int* pointers[4] = {};
        for (int c = 0; c < numChannels; ++c)
            pointers[c] = raw[(size_t)(channel + c)].data();

        // A failure returns before position advances, although channels from earlier readers may
        // already be in dest.
        if (available > 0 && !reader->read(pointers, numChannels, position, available, false))
            return juce::Result::fail("reading " + describe(inputFiles[r]) + " failed at frame " +
                                      juce::String(position));

        // Integer samples arrive left-justified in 32 bits; floating-point files deliver the
        // floats' bit patterns in the same buffer.
        for (int c = 0; c < numChannels; ++c)
        {
            const int* in = pointers[c];
            double* out = dest.getWritePointer(channel + c);
            if (reader->usesFloatingPointData)
            {
                for (int s = 0; s < available; ++s)
                {
                    float f;
                    // Copying the bytes reads the stored float without breaking the language's
                    // aliasing rules, as a pointer cast would.
                    std::memcpy(&f, in + s, sizeof(f));
                    out[s] = (double)f;
                }
            }
            else
            {
                // Dividing by 2^31 maps any bit depth to the same range: a 24-bit sample of
                // 0x400000 arrives as 0x40000000 and becomes 0.5, the most negative value -1.0.
                for (int s = 0; s < available; ++s)
                    out[s] = (double)in[s] * (1.0 / 2147483648.0);
            }
            std::fill(out + available, out + numFrames, 0.0);
        }
        channel += numChannels;
    }

    // Advancing by available, not numFrames, keeps position from passing lengthInFrames.
    position += available;
    return juce::Result::ok();
}
