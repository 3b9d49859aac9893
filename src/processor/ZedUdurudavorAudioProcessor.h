#pragma once

#include "PendingParameterChanges.h"
#include "dsp/DoubleIIRFilter.h"
#include "dsp/FIRFilter.h"
#include "dsp/MeterDSP.h"
#include "dsp/RampedValue.h"
#include "dsp/SmoothedGainMatrix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The host-facing audio processor: four capsule signals in, four B-format channels out.
class ZedUdurudavorAudioProcessor : public juce::AudioProcessor,
                                    public juce::AudioProcessorValueTreeState::Listener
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

    static constexpr int latencySamples = 32;
    static constexpr double wDcGain = 0.18819398711980154;
    static constexpr double xyzDcFactor = 2.449489742783178;

    // Read-only views for tests and the converter.
    const SmoothedGainMatrix<float>& getOrientationMatrix() const noexcept { return orientationMatrix; }
    const SmoothedGainMatrix<double>& getOutputFormatMatrix() const noexcept { return outputFormatMatrix; }
    const RampedValue<float>& getRotationCos() const noexcept { return rotationCos; }
    const RampedValue<float>& getRotationSin() const noexcept { return rotationSin; }
    const RampedValue<float>& getLowCutGain() const noexcept { return lowCutGain; }
    const RampedValue<float>& getCoincidenceGain() const noexcept { return coincidenceGain; }
    const juce::FIRFilter<double, 64>& getWFilter() const noexcept { return wFilter; }
    const std::vector<juce::FIRFilter<double, 64>>& getXyzFilters() const noexcept { return xyzFilters; }
    const std::vector<juce::DoubleIIRFilter>& getLowCutStage1() const noexcept { return lowCutStage1; }
    float getLastSampleRate() const noexcept { return lastSampleRate; }

    // message thread: the editor's meter sections enable, disable and read these. There are
    // always four of each; they exist from construction on, so no reference the editor holds is
    // ever invalidated by a later prepareToPlay.
    std::vector<juce::MeterDSP<double>>& getInputMeters() noexcept { return inputMeters; }
    std::vector<juce::MeterDSP<double>>& getOutputMeters() noexcept { return outputMeters; }

    // The supported table rate nearest to a sample rate (ties go to the lower rate).
    static int nearestSupportedRate(double sampleRate);

    // Designs the low-cut section for a sample rate: b0, b1, b2, a1, a2 in single precision.
    static std::array<float, 5> designLowCut(double sampleRate);

private:
    static BusesProperties makeBuses();
    juce::ValueTree withParameterNodes(juce::ValueTree state) const;

    // audio thread, or while preparing: takes the parameter changes handed over since the last call.
    void applyPendingParameterChanges() noexcept;
    void applyHighPass(float value) noexcept;
    void applyCoincidence(float value) noexcept;
    void applyRotation(float value) noexcept;
    void applyOrientation(float value) noexcept;
    void applyOutputFormat(float value) noexcept;

    // audio thread: the whole chain on at most the prepared block length.
    void processChunk(juce::AudioBuffer<double>& block) noexcept;
    void processLowCut(juce::AudioBuffer<double>& block) noexcept;
    void processSumAndDifference(juce::AudioBuffer<double>& block) noexcept;
    void processCoincidence(juce::AudioBuffer<double>& block) noexcept;
    void processRotation(juce::AudioBuffer<double>& block) noexcept;
    void applyDcGains(juce::AudioBuffer<double>& block) noexcept;
    static void meterBlock(std::vector<juce::MeterDSP<double>>& meters,
                           const juce::AudioBuffer<double>& block) noexcept;

    template <typename SampleType>
    static void delayByLatency(juce::AudioBuffer<SampleType>& block,
                               juce::AudioBuffer<SampleType>& delayLine) noexcept;

    void logEvent(const juce::String& name, const juce::StringPairArray& parameters = {});

    const Analytics analyticsMode;

    // Created here rather than in prepareToPlay: a meter holds atomics and cannot move, and
    // prepareToPlay may run on the audio thread, where nothing may be allocated.
    std::vector<juce::MeterDSP<double>> inputMeters = std::vector<juce::MeterDSP<double>>(4);
    std::vector<juce::MeterDSP<double>> outputMeters = std::vector<juce::MeterDSP<double>>(4);
    juce::AudioBuffer<double> scratchBuffer;
    juce::AudioBuffer<double> delayBuffer;
    juce::AudioBuffer<float> delayBufferFloat;
    // Sized at construction: the sections hold their own locks and are never moved.
    std::vector<juce::DoubleIIRFilter> lowCutStage1 = std::vector<juce::DoubleIIRFilter>(4);
    std::vector<juce::DoubleIIRFilter> lowCutStage2 = std::vector<juce::DoubleIIRFilter>(4);
    std::vector<juce::FIRFilter<double, 64>> xyzFilters = std::vector<juce::FIRFilter<double, 64>>(3);
    juce::FIRFilter<double, 64> wFilter;
    juce::AudioBuffer<double> doubleBuffer;
    RampedValue<float> lowCutGain, coincidenceGain, rotationSin, rotationCos;
    SmoothedGainMatrix<float> orientationMatrix{4, 4};
    SmoothedGainMatrix<double> outputFormatMatrix{4, 4};
    float lastSampleRate = 0.0f;

    int preparedBlockSize = 0;
    PendingParameterChanges pendingChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZedUdurudavorAudioProcessor)
};
