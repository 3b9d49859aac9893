#pragma once

#include "processor/ZedUdurudavorAudioProcessor.h"
#include "support/ChainTestSupport.h"

#include <memory>
#include <vector>

// Helpers shared by the processor tests: the chain's settings set through the processor's
// parameters, and block-wise processing of a whole stream through the host's calls.
namespace testsupport
{
using Processor = ZedUdurudavorAudioProcessor;

inline void setParameter(Processor& p, const juce::String& id, float realValue)
{
    auto* parameter = p.parameterTree->getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
}

// Each setting as the real value of its parameter.
inline void apply(Processor& p, const Settings& s)
{
    namespace P = kalto::parameters;
    setParameter(p, P::highPass.id, P::OnOff::valueOf(s.lowCut));
    setParameter(p, P::coincidence.id, P::OnOff::valueOf(s.coincidence));
    setParameter(p, P::rotation.id, s.rotationDegrees);
    setParameter(p, P::orientation.id, P::orientation.valueOf(s.orientation));
    setParameter(p, P::outputFormat.id, P::outputFormat.valueOf(s.outputFormat));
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

// Runs a stream through processBlock (or processBlockBypassed) in blocks whose lengths cycle
// through blockSizes; returns the output stream.
template <typename T>
juce::AudioBuffer<T> processStream(Processor& p, const juce::AudioBuffer<T>& input,
                                   const std::vector<int>& blockSizes, bool bypassed = false)
{
    juce::MidiBuffer midi;
    return processStreamWith(input, blockSizes,
                             [&](juce::AudioBuffer<T>& block) {
                                 bypassed ? p.processBlockBypassed(block, midi) : p.processBlock(block, midi);
                             });
}
} // namespace testsupport
