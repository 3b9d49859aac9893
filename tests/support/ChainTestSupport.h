#pragma once

#include "dsp/ABConversionChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// Small helpers shared by the tests that drive the signal path: its settings, deterministic test
// signals and block-wise processing of a whole stream.
namespace testsupport
{
using Settings = kalto::ABConversionChain::Settings;

// FuMa, Upright, no rotation, low-cut off: the chain reduces to sum-and-difference and the
// capsule-correction stage.
inline Settings plainFuMa(bool coincidence)
{
    Settings settings;
    settings.coincidence = coincidence;
    settings.outputFormat = kalto::BFormatConvention::fuma;
    return settings;
}

// A chain given the settings, then prepared: every ramp starts idle at its target.
inline std::unique_ptr<kalto::ABConversionChain>
makePreparedChain(const Settings& settings, double sampleRate = 48000.0, int blockSize = 512)
{
    auto chain = std::make_unique<kalto::ABConversionChain>();
    chain->setSettings(settings);
    chain->prepare(sampleRate, blockSize);
    return chain;
}

template <typename T> juce::AudioBuffer<T> noise(int numSamples, std::uint32_t seed, double offset = 0.0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-0.5, 0.5);
    juce::AudioBuffer<T> b(4, numSamples);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(ch, i, static_cast<T>(dist(rng) + offset));
    return b;
}

template <typename T> juce::AudioBuffer<T> copyOf(const juce::AudioBuffer<T>& b)
{
    juce::AudioBuffer<T> c(b.getNumChannels(), b.getNumSamples());
    c.makeCopyOf(b);
    return c;
}

// Runs a stream through processBlock(block) in blocks whose lengths cycle through blockSizes;
// returns the output stream.
template <typename T, typename ProcessBlock>
juce::AudioBuffer<T> processStreamWith(const juce::AudioBuffer<T>& input, const std::vector<int>& blockSizes,
                                       ProcessBlock&& processBlock)
{
    auto output = copyOf(input);
    int start = 0;
    for (size_t k = 0; start < input.getNumSamples(); ++k)
    {
        const int n = juce::jmin(blockSizes[k % blockSizes.size()], input.getNumSamples() - start);
        juce::AudioBuffer<T> block(output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processBlock(block);
        start += n;
    }
    return output;
}

// The same through the chain's process (or processBypassed).
template <typename T>
juce::AudioBuffer<T> processStream(kalto::ABConversionChain& chain, const juce::AudioBuffer<T>& input,
                                   const std::vector<int>& blockSizes, bool bypassed = false)
{
    return processStreamWith(input, blockSizes,
                             [&](juce::AudioBuffer<T>& block)
                             { bypassed ? chain.processBypassed(block) : chain.process(block); });
}

// Number of samples where two streams differ in value (0.0 and -0.0 count as equal).
template <typename T> int countDifferences(const juce::AudioBuffer<T>& a, const juce::AudioBuffer<T>& b)
{
    int differences = 0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (!(a.getSample(ch, i) == b.getSample(ch, i)))
                ++differences;
    return differences;
}
} // namespace testsupport
