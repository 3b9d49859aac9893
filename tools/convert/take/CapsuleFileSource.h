#pragma once

#include "take/CapsuleSource.h"
#include "core/ConversionSettings.h"
#include "io/TakeMetadata.h"
#include "io/SndFileReader.h"
#include "io/WavFileReader.h"
#include "take/TakeLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace kalto
{
// A-format from disk: one four-channel file, four mono files in capsule order as field recorders
// write them, or any channels of any files picked out by a TakeLayout, in one or several parts read
// one after the other. Files are read in blocks, so memory does not depend on their length.
// WAV files go through our own reader, which reads the frames really present; AIFF and FLAC go
// through libsndfile.
class CapsuleFileSource : public CapsuleSource
{
public:
    // Opens and checks the inputs; on failure returns nullptr and a one-line reason in error.
    static std::unique_ptr<CapsuleFileSource> open(const TakeLayout& take, juce::String& error);
    static std::unique_ptr<CapsuleFileSource> open(const std::vector<juce::File>& files, juce::String& error)
    {
        return open(TakeLayout::of(files), error);
    }

    double getSampleRate() const override { return sampleRate; }
    juce::int64 getLengthInFrames() const override { return lengthInFrames; }
    juce::Result readNext(juce::AudioBuffer<double>& dest, int numFrames) override;

    // The output sample format that keeps the inputs' resolution: the finest of the files.
    ConversionSettings::SampleFormat getNativeSampleFormat() const noexcept { return nativeFormat; }

    // One line for each input whose header and contents disagree (see WavFileReader).
    const juce::StringArray& getWarnings() const noexcept { return warnings; }

    // The take's bext and iXML, from the first input.
    const TakeMetadata& getMetadata() const noexcept { return metadata; }

    // The file of each capsule in capsule order, or the one file when it holds them all.
    std::vector<juce::File> getCapsuleFiles() const;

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

    struct Part
    {
        std::vector<Input> inputs;
        // Where each capsule is: the index of its input and its channel there, from 0.
        std::array<std::pair<size_t, int>, 4> capsules{};
        juce::int64 start = 0; // the take's frame at this part's first
        juce::int64 frames = 0;
    };

    static juce::Result openInput(Input& input);
    static juce::String checkTheyAgree(const std::vector<Input>& inputs);
    juce::String openPart(const TakeLayout::Part& layout, Part& part);

    std::vector<Part> parts;
    std::vector<double> scratch; // the channels read that carry no capsule
    std::vector<double*> channelPointers;
    double sampleRate = 0.0;
    juce::int64 lengthInFrames = 0;
    juce::int64 position = 0;
    ConversionSettings::SampleFormat nativeFormat = ConversionSettings::SampleFormat::int24;
    juce::StringArray warnings;
    TakeMetadata metadata;
};
} // namespace kalto
