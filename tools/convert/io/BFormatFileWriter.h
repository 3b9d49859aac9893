#pragma once

#include "core/ConversionSettings.h"
#include "io/DiskFlusher.h"
#include "io/OutputContainers.h"
#include "io/TakeMetadata.h"
#include "io/WavFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace kalto
{
// Writes four-channel B-format (or two-channel UHJ) to a hidden temporary file beside the target and
// moves it into place only once it is complete, so a failed or interrupted run never leaves a partial
// output.
class BFormatFileWriter
{
public:
    using Container = kalto::Container;

    ~BFormatFileWriter();

    // The container named by the target's extension (.wav, .amb, .aif/.aiff, .flac, any letter case).
    static Container containerFor(const juce::File& target);

    // The sample format to write: the requested one, or with fromInput the input's, falling back to
    // 24-bit for containers that cannot hold floats. Fails when the container cannot hold it.
    static juce::Result resolveSampleFormat(Container container, ConversionSettings::SampleFormat requested,
                                            ConversionSettings::SampleFormat inputFormat,
                                            ConversionSettings::SampleFormat& resolved);

    // Refuses targets that cannot or must not be written: a folder, a missing folder, an unknown
    // extension, one of the inputs, or an existing file when replacing was not asked for.
    static juce::Result checkTarget(const juce::File& target, const std::vector<juce::File>& inputs,
                                    bool replaceExisting);

    // Bits a sample of an output format takes: 16, 24 or 32.
    static int bitsOf(ConversionSettings::SampleFormat format) noexcept;

    // Whether the container keeps bext and iXML metadata (the WAV kinds do).
    static bool carriesMetadata(Container container) noexcept;

    // Before processing starts. numChannels is 4 (B-format) or 2 (stereo); metadata goes
    // into WAV and .amb outputs.
    juce::Result open(const juce::File& target, double sampleRate, ConversionSettings::SampleFormat format,
                      int numChannels = 4, const TakeMetadata& metadata = {});

    // After open, before writing: reserves the disk space of totalFrames frames of uncompressed audio
    // at once, which spares the file system allocating it piece by piece while the data streams in
    // and syncs. Only a hint: a file system that cannot reserve space is written as before.
    void reserve(juce::int64 totalFrames);

    // During processing, one thread at a time. Appends frames [start, start + numFrames) of the first
    // numChannels channels. Integer formats are rounded to the nearest step and clipped to full scale;
    // float32 is the double rounded to single precision.
    juce::Result write(const juce::AudioBuffer<double>& block, int start, int numFrames);

    // After processing ended. Completes the file, checks it, and renames it to the target.
    // Without replaceExisting a target that appeared meanwhile is left alone and the call fails.
    juce::Result commit(bool replaceExisting);

    // Deletes the temporary file, if any. Safe to call more than once.
    void discard();

    juce::int64 getFramesWritten() const noexcept { return framesWritten; }
    juce::int64 getClippedSamples() const noexcept { return clippedSamples; }
    const juce::File& getTemporaryFile() const noexcept { return temporaryFile; }

private:
    juce::Result createTemporaryFile();
    juce::Result finishHeader();
    juce::Result moveIntoPlace(bool replaceExisting);

    juce::File target, temporaryFile;
    Container container = Container::unknown;
    ConversionSettings::SampleFormat format = ConversionSettings::SampleFormat::int24;
    double sampleRate = 0.0;
    int channels = 4;
    std::unique_ptr<juce::AudioFormatWriter> writer; // AIFF and FLAC
    std::unique_ptr<WavFileWriter> wavWriter;        // WAV and .amb
    std::vector<std::vector<int>> packed;
    int temporaryFd = -1;
    std::unique_ptr<DiskFlusher> flusher; // while the temporary file is open
    juce::int64 framesWritten = 0;
    bool reserved = false;
    juce::int64 clippedSamples = 0;
};
} // namespace kalto
