#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Audio for the converter's tests: made up in memory with sample values a file stores exactly,
// written with the framework's writers, and read back without any rounding.
struct TestAudio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<double>> channels;
    // How the samples were stored when read from a file: 16, 24 or 32 bits, and whether as floats.
    int bits = 0;
    bool isFloat = false;

    int frames() const { return channels.empty() ? 0 : (int)channels[0].size(); }

    // Noise on each channel at the level given, rounded to what bits (16, 24, or 32 for floats)
    // holds exactly.
    static TestAudio noise(int numChannels, int numFrames, double rate, int bits, double level,
                           juce::uint32 seed);

    // A file with these channels, by the name's extension; bits 32 means floating point.
    void write(const juce::File& file, int fileBits) const;
    static TestAudio read(const juce::File& file);

    // One channel of this audio, as mono.
    TestAudio channel(int index) const;
};
