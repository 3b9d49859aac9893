#pragma once

#include "ConversionSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// Writes four-channel B-format (or two-channel UHJ) to a hidden temporary file beside the target and
// moves it into place only once it is complete, so a failed or interrupted run never leaves a partial
// output.
class BFormatFileWriter
{
public:
    enum class Container
    {
        unknown,
        wav,
        aiff,
        flac
    };

    ~BFormatFileWriter();

    // The container named by the target's extension (.wav, .aif/.aiff, .flac, any letter case).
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

    // message thread, before processing starts. numChannels is 4 (B-format) or 2 (stereo).
    juce::Result open(const juce::File& target, double sampleRate, ConversionSettings::SampleFormat format,
                      int numChannels = 4);

    // writing thread. Appends frames [start, start + numFrames) of the first numChannels channels. Integer
    // formats are rounded to the nearest step and clipped to full scale; float32 is the double rounded to
    // single precision.
    juce::Result write(const juce::AudioBuffer<double>& block, int start, int numFrames);

    // message thread, after processing ended. Completes the file, checks it, and renames it to the target.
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
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::vector<std::vector<int>> packed;
    int temporaryFd = -1;
    juce::int64 framesWritten = 0;
    juce::int64 framesAtLastWriteBack = 0;
    // About 3 MB of 24-bit four-channel audio.
    static constexpr juce::int64 writeBackFrames = 1 << 18;
    juce::int64 clippedSamples = 0;
};
