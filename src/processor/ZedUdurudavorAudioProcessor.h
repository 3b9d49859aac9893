#pragma once

#include "PendingParameterChanges.h"
#include "dsp/ABConversionChain.h"
#include "dsp/MeterDSP.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The host-facing audio processor: four capsule signals in, four B-format channels out.
class ZedUdurudavorAudioProcessor : public juce::AudioProcessor,
                                    public juce::AudioProcessorValueTreeState::Listener,
                                    private kalto::ABConversionChain::PartListener
{
public:
    // Whether this instance reports its use. The plug-in always does; the command-line converter
    // builds its processors without analytics.
    enum class Analytics
    {
        enabled,
        disabled
    };

    // message thread
    explicit ZedUdurudavorAudioProcessor(Analytics analytics = Analytics::enabled);
    // message thread
    ~ZedUdurudavorAudioProcessor() override;

    const juce::String getName() const override;

    // message thread, or the audio thread between blocks when a longer block arrives
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    // audio thread
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // audio thread
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    // audio thread
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // audio thread
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    // message thread
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override;
    void changeProgramName(int, const juce::String&) override {}

    // message thread (any thread outside the audio callback)
    void getStateInformation(juce::MemoryBlock& destData) override;
    // message thread (any thread outside the audio callback)
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // any thread: only records the new value; the audio thread picks it up at its next block.
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    static juce::String rotationValueToText(float value);

    // The parameter tree, shared with the editor's components.
    std::shared_ptr<juce::AudioProcessorValueTreeState> parameterTree;

    const juce::String highPassId{"param_highPass"};
    const juce::String rotationId{"param_rotation"};
    const juce::String orientationId{"param_orientation"};
    const juce::String outputFormatId{"param_outputFormat"};
    const juce::String coincidenceId{"param_coincidence"};

    static constexpr int latencySamples = kalto::ABConversionChain::latencySamples;

    // The signal path this processor drives (for tests and the benchmark).
    const kalto::ABConversionChain& getChain() const noexcept { return chain; }

    // message thread: the editor's meter sections enable, disable and read these. There are
    // always four of each; they exist from construction on, so no reference the editor holds is
    // ever invalidated by a later prepareToPlay.
    std::vector<juce::MeterDSP<double>>& getInputMeters() noexcept { return inputMeters; }
    std::vector<juce::MeterDSP<double>>& getOutputMeters() noexcept { return outputMeters; }

private:
    static BusesProperties makeBuses();
    juce::ValueTree withParameterNodes(juce::ValueTree state) const;

    // audio thread, or while preparing: takes the parameter changes handed over since the last call.
    void applyPendingParameterChanges() noexcept;
    void chainInput(const juce::AudioBuffer<double>& part) noexcept override;
    void chainOutput(const juce::AudioBuffer<double>& part) noexcept override;

    void logEvent(const juce::String& name, const juce::StringPairArray& parameters = {});

    const Analytics analyticsMode;

    // Created here rather than in prepareToPlay: a meter holds atomics and cannot move, and
    // prepareToPlay may run on the audio thread, where nothing may be allocated.
    std::vector<juce::MeterDSP<double>> inputMeters = std::vector<juce::MeterDSP<double>>(4);
    std::vector<juce::MeterDSP<double>> outputMeters = std::vector<juce::MeterDSP<double>>(4);
    kalto::ABConversionChain chain;
    PendingParameterChanges pendingChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZedUdurudavorAudioProcessor)
};
