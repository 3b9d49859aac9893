#pragma once

#include "take/CapsuleSource.h"
#include "core/ConversionSettings.h"
#include "io/TakeMetadata.h"
#include "io/SndFileReader.h"
#include "io/WavFileReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace kalto
{
// A-format from disk: one four-channel file, or four mono files in capsule order as field
// recorders write them. Files are read in blocks, so memory does not depend on their length.
// WAV files go through our own reader, which reads the frames really present; AIFF and FLAC go
// through libsndfile.
class CapsuleFileSource : public CapsuleSource
{
public:
    // Opens and checks the inputs; on failure returns nullptr and a one-line reason in error.
    static std::unique_ptr<CapsuleFileSource> open(const std::vector<juce::File>& files, juce::String& error);

    double getSampleRate() const override { return sampleRate; }
    juce::int64 getLengthInFrames() const override { return lengthInFrames; }
    juce::Result readNext(juce::AudioBuffer<double>& dest, int numFrames) override;

    // The output sample format that keeps the inputs' resolution: the finest of the files.
    ConversionSettings::SampleFormat getNativeSampleFormat() const noexcept { return nativeFormat; }

    // One line for each input whose header and contents disagree (see WavFileReader).
    const juce::StringArray& getWarnings() const noexcept { return warnings; }

    // The take's bext and iXML, from the first input.
    const TakeMetadata& getMetadata() const noexcept { return metadata; }

private:
    CapsuleFileSource() = default;

    struct Input
    {
        juce::File file;
        std::unique_ptr<WavFileReader> wav;
        std::unique_ptr<SndFileReader> other; // AIFF or FLAC
        int numChannels = 0;
        double sampleRate = 0.0;
        juce::int64 frames = 0;
        ConversionSettings::SampleFormat nativeFormat = ConversionSettings::SampleFormat::int24;
    };

    static juce::Result openInput(Input& input);
    static juce::String checkTheyAgree(const std::vector<Input>& inputs);

    std::vector<Input> inputs;
    double sampleRate = 0.0;
    juce::int64 lengthInFrames = 0;
    juce::int64 position = 0;
    ConversionSettings::SampleFormat nativeFormat = ConversionSettings::SampleFormat::int24;
    juce::StringArray warnings;
    TakeMetadata metadata;
};
} // namespace kalto
