#pragma once

#include "CorrectionFilterTables.h"
#include "DoubleIIRFilter.h"
#include "Parameters.h"
#include "FIRFilter.h"
#include "RampedValue.h"
#include "SmoothedGainMatrix.h"
#include "TiltCorrection.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace kalto
{
// The whole A-format to B-format signal path: low-cut on the capsule signals, sum and difference
// to W, X, Y, Z, capsule correction (or plain gains), orientation, rotation and the output
// convention, plus the bypass delay line. Between the orientation and the rotation, a levelling
// stage for a tilted microphone (pitch and roll), which only the command-line converter sets: at
// its default (both 0) the stage is skipped and the chain is exactly the plug-in's. Usable without a host:
// set the settings, prepare, then process blocks of any length (longer ones run in parts of the prepared
// length).
//
// Settings take effect through ramps of 0.2 s (0.5 s for the rotation) once prepared; before the
// first prepare every change is immediate, so settings made before it apply from the first sample.
//
// One thread owns a chain: the settings, prepare, reset and process calls never overlap. A host
// adapter that takes settings on other threads hands them over itself.
class ABConversionChain
{
public:
    using Orientation = kalto::Orientation;
    using OutputFormat = kalto::BFormatConvention;

    // The five settings in real units (the defaults are the parameters' defaults), and the tilt.
    struct Settings
    {
        bool lowCut = parameters::highPass.defaultOn;
        bool coincidence = parameters::coincidence.defaultOn;
        float rotationDegrees = parameters::rotation.defaultValue;
        Orientation orientation = parameters::orientation.defaultChoice;
        OutputFormat outputFormat = parameters::outputFormat.defaultChoice;
        // The microphone's tilt (TiltCorrection): positive pitch raised its front, positive roll
        // lowered its left side. Not ramped: takes effect at once.
        double pitchDegrees = 0.0;
        double rollDegrees = 0.0;
    };

    // Sees every part the chain processes: its input before the first stage and its output after
    // the last, in the chain's thread.
    class PartListener
    {
    public:
        virtual ~PartListener() = default;
        virtual void chainInput(const juce::AudioBuffer<double>& part) noexcept = 0;
        virtual void chainOutput(const juce::AudioBuffer<double>& part) noexcept = 0;
    };

    // The delay of the capsule-correction filters' main tap, which the bypass delay matches.
    static constexpr int latencySamples = 32;
    // Gains of the path with capsule correction off: every channel by wDcGain, then X, Y and Z by
    // xyzDcFactor (sqrt 6), matching the correction filters' gain at 0 Hz.
    static constexpr double wDcGain = 0.18819398711980154;
    static constexpr double xyzDcFactor = 2.449489742783178;

    // Sizes the buffers for blocks of 1024 samples and takes the default settings.
    ABConversionChain();

    // Sets the ramp lengths, clears the low-cut state, the delay lines and any pending ramp
    // movement, and loads the low-cut design and the correction tables when the rate changed (an
    // unchanged rate keeps the correction filters' histories). Allocates.
    void prepare(double sampleRate, int maximumBlockLength);

    // Clears every history (low-cut, correction filters, delay lines) and ends all ramps at their
    // targets, as if no audio had been processed since prepare.
    void reset() noexcept;

    void setSettings(const Settings& settings) noexcept;
    void setLowCut(bool on) noexcept;
    void setCoincidence(bool on) noexcept;
    void setRotation(float degrees) noexcept;
    // An orientation or format outside the enumeration changes nothing.
    void setOrientation(Orientation orientation) noexcept;
    void setOutputFormat(OutputFormat format) noexcept;
    void setTilt(double pitchDegrees, double rollDegrees) noexcept;

    // In place, on the first four channels; a block with fewer channels is left as it is. A
    // single-precision block is converted to double for the chain and rounded back.
    void process(juce::AudioBuffer<double>& block, PartListener* listener = nullptr) noexcept;
    void process(juce::AudioBuffer<float>& block, PartListener* listener = nullptr) noexcept;

    // The chain's work in two halves that share no state, for an offline caller that overlaps them
    // on two threads. On each part (at most the prepared length), processFirstHalf then
    // processSecondHalf is what process() does. The first half may run ahead on later parts as
    // long as each half sees the parts in order; no setting may change while the halves are out of
    // step. The correction filters are most of the work, so each half runs two of them: the first
    // half the low-cut, sum and difference and the W and X filters, the second the Y and Z filters
    // and every stage after them.
    void processFirstHalf(juce::AudioBuffer<double>& part) noexcept;
    void processSecondHalf(juce::AudioBuffer<double>& part) noexcept;

    // Delays the block by latencySamples, in place; each precision has its own delay line.
    void processBypassed(juce::AudioBuffer<double>& block) noexcept;
    void processBypassed(juce::AudioBuffer<float>& block) noexcept;

    // The supported table rate nearest to a sample rate (ties go to the lower rate).
    static int nearestSupportedRate(double sampleRate);

    // Designs the low-cut section for a sample rate: b0, b1, b2, a1, a2, rounded to single
    // precision up to singlePrecisionLowCutMaxRate and in double precision above it.
    static std::array<double, 5> designLowCut(double sampleRate);
    static constexpr double singlePrecisionLowCutMaxRate = 192000.0;

    float getLastSampleRate() const noexcept { return lastSampleRate; }
    const SmoothedGainMatrix<float>& getOrientationMatrix() const noexcept { return orientationMatrix; }
    const SmoothedGainMatrix<double>& getOutputFormatMatrix() const noexcept { return outputFormatMatrix; }
    const RampedValue<float>& getRotationCos() const noexcept { return rotationCos; }
    const RampedValue<float>& getRotationSin() const noexcept { return rotationSin; }
    const RampedValue<float>& getLowCutGain() const noexcept { return lowCutGain; }
    const RampedValue<float>& getCoincidenceGain() const noexcept { return coincidenceGain[1]; }
    const juce::FIRFilter<double, correctionFilterTaps>& getWFilter() const noexcept { return wFilter; }
    const std::vector<juce::FIRFilter<double, correctionFilterTaps>>& getXyzFilters() const noexcept
    {
        return xyzFilters;
    }
    const std::vector<juce::DoubleIIRFilter>& getLowCutStage1() const noexcept { return lowCutStage1; }

private:
    void loadTables(double sampleRate);
    // At most the prepared length.
    void processPart(juce::AudioBuffer<double>& part, PartListener* listener) noexcept;
    void processLowCut(juce::AudioBuffer<double>& block) noexcept;
    static void processSumAndDifference(juce::AudioBuffer<double>& block) noexcept;
    // The correction of one half's two channels (0: W and X, 1: Y and Z), with that half's ramp and
    // scratch.
    void processCoincidence(juce::AudioBuffer<double>& block, int half) noexcept;
    void processRotation(juce::AudioBuffer<double>& block) noexcept;
    static void applyDcGains(juce::AudioBuffer<double>& block, int firstChannel, int numChannels) noexcept;

    template <typename SampleType>
    static void delayByLatency(juce::AudioBuffer<SampleType>& block,
                               juce::AudioBuffer<SampleType>& delayLine) noexcept;

    // One per half, so that the halves can run on two threads at once.
    juce::AudioBuffer<double> scratchBuffer[2];
    juce::AudioBuffer<double> doubleBuffer;
    juce::AudioBuffer<double> delayBuffer;
    juce::AudioBuffer<float> delayBufferFloat;
    // Sized at construction: the sections hold their own locks and are never moved.
    std::vector<juce::DoubleIIRFilter> lowCutStage1 = std::vector<juce::DoubleIIRFilter>(4);
    std::vector<juce::DoubleIIRFilter> lowCutStage2 = std::vector<juce::DoubleIIRFilter>(4);
    std::vector<juce::FIRFilter<double, correctionFilterTaps>> xyzFilters =
        std::vector<juce::FIRFilter<double, correctionFilterTaps>>(3);
    juce::FIRFilter<double, correctionFilterTaps> wFilter;
    const std::vector<double>* wTable = nullptr;
    const std::vector<double>* xyzTable = nullptr;
    RampedValue<float> lowCutGain, rotationSin, rotationCos;
    // The same ramp twice, one copy per half: both always take the same targets and steps.
    RampedValue<float> coincidenceGain[2];
    SmoothedGainMatrix<float> orientationMatrix{4, 4};
    TiltCorrection tilt;
    SmoothedGainMatrix<double> outputFormatMatrix{4, 4};
    float lastSampleRate = 0.0f;
    int preparedBlockLength = 0;
    // Ramp lengths in samples: 0 until prepared, so that changes before then are immediate.
    int fadeSteps = 0;
    int rotationSteps = 0;

    JUCE_DECLARE_NON_COPYABLE(ABConversionChain)
};
} // namespace kalto
