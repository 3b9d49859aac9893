#pragma once

#include "processor/ZedUdurudavorAudioProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// Small helpers shared by the processor tests: parameter settings in real units, deterministic
// test signals and block-wise processing of a whole stream.
namespace testsupport
{
using Processor = ZedUdurudavorAudioProcessor;

// Real (not normalised) settings; the defaults are the processor's own.
struct Settings
{
    float highPass = kalto::parameters::highPass.defaultOn ? 1.0f : 0.0f;
    float coincidence = kalto::parameters::coincidence.defaultOn ? 1.0f : 0.0f;
    float rotation = kalto::parameters::rotation.defaultValue;
    float orientation = (float)kalto::parameters::orientation.defaultIndex;
    float outputFormat = (float)kalto::parameters::outputFormat.defaultIndex;

    Settings& withHighPass(float v) { return highPass = v, *this; }
    Settings& withCoincidence(float v) { return coincidence = v, *this; }
    Settings& withRotation(float v) { return rotation = v, *this; }
    Settings& withOrientation(float v) { return orientation = v, *this; }
    Settings& withOutputFormat(float v) { return outputFormat = v, *this; }
};

// FuMa, Upright, no rotation, low-cut off: the chain reduces to sum-and-difference and the
// capsule-correction stage.
inline Settings plainFuMa(float coincidence)
{
    return Settings().withCoincidence(coincidence).withOutputFormat(0.0f);
}

inline void setParameter(Processor& p, const juce::String& id, float realValue)
{
    auto* parameter = p.parameterTree->getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
}

inline void apply(Processor& p, const Settings& s)
{
    setParameter(p, p.highPassId, s.highPass);
    setParameter(p, p.coincidenceId, s.coincidence);
    setParameter(p, p.rotationId, s.rotation);
    setParameter(p, p.orientationId, s.orientation);
    setParameter(p, p.outputFormatId, s.outputFormat);
}

// A processor without analytics, set up and prepared: every ramp starts idle at its target.
inline std::unique_ptr<Processor> makePrepared(const Settings& s, double sampleRate = 48000.0,
                                               int blockSize = 512)
{
    auto p = std::make_unique<Processor>(Processor::Analytics::disabled);
    apply(*p, s);
    p->prepareToPlay(sampleRate, blockSize);
    return p;
}

template <typename T> juce::AudioBuffer<T> noise(int numSamples, std::uint32_t seed, double offset = 0.0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-0.5, 0.5);
    juce::AudioBuffer<T> b(4, numSamples);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(ch, i, (T)(dist(rng) + offset));
    return b;
}

template <typename T> juce::AudioBuffer<T> copyOf(const juce::AudioBuffer<T>& b)
{
    juce::AudioBuffer<T> c(b.getNumChannels(), b.getNumSamples());
    c.makeCopyOf(b);
    return c;
}

// Runs a stream through processBlock (or processBlockBypassed) in blocks whose lengths cycle
// through blockSizes; returns the output stream.
template <typename T>
juce::AudioBuffer<T> processStream(Processor& p, const juce::AudioBuffer<T>& input,
                                   const std::vector<int>& blockSizes, bool bypassed = false)
{
    auto output = copyOf(input);
    juce::MidiBuffer midi;
    int start = 0;
    for (size_t k = 0; start < input.getNumSamples(); ++k)
    {
        const int n = juce::jmin(blockSizes[k % blockSizes.size()], input.getNumSamples() - start);
        juce::AudioBuffer<T> block(output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        if (bypassed)
            p.processBlockBypassed(block, midi);
        else
            p.processBlock(block, midi);
        start += n;
    }
    return output;
}

// Number of samples where two streams differ bitwise-in-value (0.0 and -0.0 count as equal).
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
