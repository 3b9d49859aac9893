#pragma once

#include "Parameters.h"
#include "PendingParameterChanges.h"
#include "dsp/ABConversionChain.h"
#include "dsp/MeterDSP.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The host-facing audio processor: four capsule signals in, four B-format channels out. It adapts
// the host to the signal path (kalto::ABConversionChain): parameters and their hand-off, saved
// state, layouts, analytics and the meters the editor shows.
//
// The host's main (message) thread constructs, prepares and destroys it and creates the editor;
// the audio thread calls processBlock and processBlockBypassed. The notes below mark where another
// thread comes in.
class ZedUdurudavorAudioProcessor : public juce::AudioProcessor,
                                    public juce::AudioProcessorValueTreeState::Listener,
                                    private kalto::ABConversionChain::PartListener
{
public:
    // Whether this instance reports its use. The plug-in always does; tests and tools that build
    // processors of their own (renderers, state checks) turn it off.
    enum class Analytics
    {
        enabled,
        disabled
    };

    explicit ZedUdurudavorAudioProcessor(Analytics analytics = Analytics::enabled);
    ~ZedUdurudavorAudioProcessor() override;

    const juce::String getName() const override;

    // Allocates (it sizes the chain's buffers), so it runs outside processing: the formats built
    // here call it before processing starts, never from the audio callback. A block longer than
    // the prepared size needs no new preparation; the chain runs it in parts.
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override;
    void changeProgramName(int, const juce::String&) override {}

    // Any thread outside the audio callback, while the audio thread may be processing; a restore
    // reaches the audio through parameterChanged.
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // any thread: only records the new value; the audio thread picks it up at its next block.
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    static juce::String rotationValueToText(float value);

    // The parameter tree, shared with the editor's components.
    std::shared_ptr<juce::AudioProcessorValueTreeState> parameterTree;

    // The ids the editor binds its controls to (declared with the parameters in Parameters.h).
    const juce::String highPassId{kalto::parameters::highPass.id};
    const juce::String rotationId{kalto::parameters::rotation.id};
    const juce::String orientationId{kalto::parameters::orientation.id};
    const juce::String outputFormatId{kalto::parameters::outputFormat.id};
    const juce::String coincidenceId{kalto::parameters::coincidence.id};

    static constexpr int latencySamples = kalto::ABConversionChain::latencySamples;

    // The signal path this processor drives, for the tests of its parameter dispatch.
    const kalto::ABConversionChain& getChain() const noexcept { return chain; }

    // The editor's meter sections enable, disable and read these on the message thread while the
    // audio thread updates them (MeterDSP says how the two share them). There are always four of
    // each; they exist from construction on, so no reference the editor holds is ever invalidated
    // by a later prepareToPlay.
    std::vector<juce::MeterDSP<double>>& getInputMeters() noexcept { return inputMeters; }
    std::vector<juce::MeterDSP<double>>& getOutputMeters() noexcept { return outputMeters; }

private:
    static BusesProperties makeBuses();
    juce::ValueTree withParameterNodes(juce::ValueTree state) const;

    // Takes the parameter changes handed over since the last call (at each block and when
    // preparing).
    void applyPendingParameterChanges() noexcept;
    void chainInput(const juce::AudioBuffer<double>& part) noexcept override;
    void chainOutput(const juce::AudioBuffer<double>& part) noexcept override;

    void logEvent(const juce::String& name, const juce::StringPairArray& parameters = {});

    const Analytics analyticsMode;

    // Created with the processor rather than in prepareToPlay: a meter holds atomics and cannot
    // move, and the editor keeps references to them.
    std::vector<juce::MeterDSP<double>> inputMeters = std::vector<juce::MeterDSP<double>>(4);
    std::vector<juce::MeterDSP<double>> outputMeters = std::vector<juce::MeterDSP<double>>(4);
    kalto::ABConversionChain chain;
    kalto::PendingParameterChanges pendingChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZedUdurudavorAudioProcessor)
};
