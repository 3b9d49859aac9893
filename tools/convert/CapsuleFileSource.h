#pragma once

#include "CapsuleSource.h"
#include "ConversionSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// A-format from disk: one four-channel file, or four mono files in capsule order as field
// recorders write them. Files are read in blocks, so memory does not depend on their length.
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

private:
    CapsuleFileSource() = default;

    juce::AudioFormatManager formats;
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    std::vector<juce::File> inputFiles;
    double sampleRate = 0.0;
    juce::int64 lengthInFrames = 0;
    juce::int64 position = 0;
    ConversionSettings::SampleFormat nativeFormat = ConversionSettings::SampleFormat::int24;
    std::vector<std::vector<int>> raw;
};
