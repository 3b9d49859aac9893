#include "ZedUdurudavorAudioProcessor.h"

#include "Globals.h"
#include "StateBlob.h"
#include "Utilities.h"
#include "UnsnappedTextParameter.h"
#include "analytics/AnalyticsRegistration.h"
#include "dsp/CorrectionFilterTables.h"
#include "editor/ZedUdurudavorAudioProcessorEditor.h"

#include <juce_analytics/juce_analytics.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

namespace
{
enum ParameterIndex
{
    highPassIndex,
    coincidenceIndex,
    rotationIndex,
    orientationIndex,
    outputFormatIndex
};

// Blocks processed before the first prepareToPlay run in parts of this length, so that even an
// unprepared processor never allocates on the audio thread.
constexpr int unpreparedBlockSize = 1024;

// What a rate without correction tables loads. Built at load time, since prepareToPlay may run
// on the audio thread.
const std::vector<double> unitImpulse = []
{
    std::vector<double> table(64, 0.0);
    table[0] = 1.0;
    return table;
}();

using Table = std::initializer_list<std::initializer_list<double>>;

const Table orientationTables[] = {
    // Upright
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
    // UpsideDown: a half turn about the front axis
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}},
    // Endfire: the microphone's axis points to the front
    {{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, -1, 0}, {0, 1, 0, 0}},
};

const Table outputFormatTables[] = {
    // FuMa: W, X, Y, Z
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
    // ambiX: sqrt(2) W, Y, Z, X
    {{1.4142135623730951, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}},
};

// A fade between a stage's two paths: per sample g = gain.getNextValue(), then for each of the
// four channels out = (1 - g) * out + g * other. The gains are taken a run at a time so the mix
// itself runs over whole channels.
void crossfade(RampedValue<float>& gain, juce::AudioBuffer<double>& block,
               const juce::AudioBuffer<double>& other) noexcept
{
    constexpr int runLength = 256;
    double g[runLength];
    const int n = block.getNumSamples();
    auto ramp = gain; // a local copy keeps the ramp's state in registers

    for (int start = 0; start < n; start += runLength)
    {
        const int length = juce::jmin(runLength, n - start);
        for (int s = 0; s < length; ++s)
            g[s] = (double)ramp.getNextValue();

        for (int ch = 0; ch < 4; ++ch)
        {
            double* out = block.getWritePointer(ch, start);
            const double* in = other.getReadPointer(ch, start);
            for (int s = 0; s < length; ++s)
                out[s] = (1.0 - g[s]) * out[s] + g[s] * in[s];
        }
    }
    gain = ramp;
}

// The default text of a double in the classic locale: at most six significant digits, no
// trailing zeros ("44100", "22050.5").
juce::String sampleRateText(double sampleRate)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << sampleRate;
    return text.str();
}
} // namespace

juce::ValueTree ZedUdurudavorAudioProcessor::withParameterNodes(juce::ValueTree state) const
{
    // The parameter tree would attach parameters without a node of their own in the order of their
    // ids; adding the missing "PARAM" nodes first keeps them in parameter index order.
    for (auto* parameter : getParameters())
    {
        const auto id = static_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        if (!state.getChildWithProperty("id", id).isValid())
            state.appendChild(juce::ValueTree("PARAM", {{"id", id}}), nullptr);
    }
    return state;
}

juce::AudioProcessor::BusesProperties ZedUdurudavorAudioProcessor::makeBuses()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::ambisonic(1), true)
        .withOutput("Output", juce::AudioChannelSet::ambisonic(1), true);
}

ZedUdurudavorAudioProcessor::ZedUdurudavorAudioProcessor(Analytics analytics)
    : AudioProcessor(makeBuses()), analyticsMode(analytics)
{
    if (analyticsMode == Analytics::enabled)
    {
        AnalyticsRegistration::ensureDestinationRegistered();
        logEvent("startup");
    }

    parameterTree = std::make_shared<juce::AudioProcessorValueTreeState>(*this, nullptr);
    auto& tree = *parameterTree;

    auto addListenerAndNotify = [this, &tree](const juce::String& id)
    {
        tree.addParameterListener(id, this);
        if (auto* parameter = tree.getParameter(id))
            parameter->setValueNotifyingHost(parameter->getDefaultValue());
    };

    juce::Utilities::createAndAddOnOffParameter(tree, highPassId, "High Pass", false);
    addListenerAndNotify(highPassId);
    juce::Utilities::createAndAddOnOffParameter(tree, coincidenceId, "Coincidence Filter", true);
    addListenerAndNotify(coincidenceId);
    tree.createAndAddParameter(std::make_unique<UnsnappedTextParameter>(
        rotationId, "Rotation", "degree", juce::NormalisableRange<float>(-180.0f, 180.0f, 1.0f), 0.0f,
        [](float v) { return rotationValueToText(v); }, nullptr, false));
    addListenerAndNotify(rotationId);
    juce::Utilities::createAndAddListParameter(tree, orientationId, "Position",
                                               {"Upright", "UpsideDown", "Endfire"}, 0);
    addListenerAndNotify(orientationId);
    juce::Utilities::createAndAddListParameter(tree, outputFormatId, "Output Format", {"FuMa", "ambiX"}, 1);
    addListenerAndNotify(outputFormatId);

    tree.state = withParameterNodes(juce::ValueTree("parameters"));

    setLatencySamples(latencySamples);
    delayBuffer.setSize(4, getLatencySamples());
    delayBufferFloat.setSize(4, getLatencySamples());
    delayBuffer.clear();
    delayBufferFloat.clear();

    scratchBuffer.setSize(4, unpreparedBlockSize);
    doubleBuffer.setSize(4, unpreparedBlockSize);
    orientationMatrix.prepare(unpreparedBlockSize, 0);
    outputFormatMatrix.prepare(unpreparedBlockSize, 0);
    preparedBlockSize = unpreparedBlockSize;

    // With every ramp still of length 0 the defaults take effect at once.
    applyPendingParameterChanges();
}

ZedUdurudavorAudioProcessor::~ZedUdurudavorAudioProcessor()
{
    if (analyticsMode == Analytics::enabled)
        logEvent("shutdown");
}

const juce::String ZedUdurudavorAudioProcessor::getName() const
{
    return JucePlugin_Name;
}

const juce::String ZedUdurudavorAudioProcessor::getProgramName(int)
{
    // The VST3 validator's program scan fails on an empty program name.
    if (wrapperType == wrapperType_VST3)
        return "Default";
    return {};
}

void ZedUdurudavorAudioProcessor::logEvent(const juce::String& name, const juce::StringPairArray& parameters)
{
    if (analyticsMode == Analytics::enabled)
        juce::Analytics::getInstance()->logEvent(name, parameters);
}

//==============================================================================
juce::String ZedUdurudavorAudioProcessor::rotationValueToText(float value)
{
    return juce::String((long long)std::nearbyint(value));
}

void ZedUdurudavorAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    if (parameterID == highPassId)
        pendingChanges.post(highPassIndex, newValue);
    else if (parameterID == coincidenceId)
        pendingChanges.post(coincidenceIndex, newValue);
    else if (parameterID == rotationId)
        pendingChanges.post(rotationIndex, newValue);
    else if (parameterID == orientationId)
        pendingChanges.post(orientationIndex, newValue);
    else if (parameterID == outputFormatId)
        pendingChanges.post(outputFormatIndex, newValue);
}

void ZedUdurudavorAudioProcessor::applyPendingParameterChanges() noexcept
{
    pendingChanges.consume(
        [this](int index, float value)
        {
            switch (index)
            {
            case highPassIndex:
                applyHighPass(value);
                break;
            case coincidenceIndex:
                applyCoincidence(value);
                break;
            case rotationIndex:
                applyRotation(value);
                break;
            case orientationIndex:
                applyOrientation(value);
                break;
            case outputFormatIndex:
                applyOutputFormat(value);
                break;
            default:
                break;
            }
        });
}

void ZedUdurudavorAudioProcessor::applyHighPass(float value) noexcept
{
    lowCutGain.setTargetValue(value < 0.5f ? 0.0f : 1.0f);
}

void ZedUdurudavorAudioProcessor::applyCoincidence(float value) noexcept
{
    coincidenceGain.setTargetValue(value < 0.5f ? 0.0f : 1.0f);
}

void ZedUdurudavorAudioProcessor::applyRotation(float value) noexcept
{
    const float theta = (value / 180.0f) * 3.1415927f;
    rotationCos.setTargetValue(std::cos(theta));
    rotationSin.setTargetValue(std::sin(theta));
}

void ZedUdurudavorAudioProcessor::applyOrientation(float value) noexcept
{
    const auto index = (int)value;
    if (index >= 0 && index < (int)std::size(orientationTables))
        orientationMatrix.setTargets(orientationTables[index]);
}

void ZedUdurudavorAudioProcessor::applyOutputFormat(float value) noexcept
{
    const auto index = (int)value;
    if (index >= 0 && index < (int)std::size(outputFormatTables))
        outputFormatMatrix.setTargets(outputFormatTables[index]);
}

//==============================================================================
int ZedUdurudavorAudioProcessor::nearestSupportedRate(double sampleRate)
{
    int best = Globals::supportedSampleRates.front();
    double bestDistance = std::abs(sampleRate - best);
    for (int rate : Globals::supportedSampleRates)
    {
        const double distance = std::abs(sampleRate - rate);
        if (distance < bestDistance)
        {
            best = rate;
            bestDistance = distance;
        }
    }
    return best;
}

std::array<float, 5> ZedUdurudavorAudioProcessor::designLowCut(double sampleRate)
{
    // Second-order Butterworth high-pass at 16.2 Hz by the bilinear transform with pre-warping;
    // the constant is pi * 16.2.
    const double n = std::tan(50.893800988154645 / sampleRate);
    const double n2 = n * n;
    const double t = n * 1.4142135623730951;
    const double c = 1.0 / ((t + 1.0) + n2);
    const double b0 = c;
    const double b1 = -2.0 * c;
    const double b2 = c;
    const double a1 = (n2 - 1.0) * (c + c);
    const double a2 = ((1.0 - t) + n2) * c;
    return {(float)b0, (float)b1, (float)b2, (float)a1, (float)a2};
}

void ZedUdurudavorAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    applyPendingParameterChanges();

    const int maxBlock = juce::jmax(1, maximumExpectedSamplesPerBlock);
    const int fadeSteps = (int)std::floor(0.2 * sampleRate);
    const int rotationSteps = (int)std::floor(0.5 * sampleRate);

    scratchBuffer.setSize(4, maxBlock);
    doubleBuffer.setSize(4, maxBlock);

    lowCutGain.reset(fadeSteps);
    coincidenceGain.reset(fadeSteps);

    for (int ch = 0; ch < 4; ++ch)
    {
        lowCutStage1[(size_t)ch].resetState();
        lowCutStage2[(size_t)ch].resetState();
    }

    rotationSin.reset(rotationSteps);
    rotationCos.reset(rotationSteps);

    orientationMatrix.prepare(maxBlock, fadeSteps);
    outputFormatMatrix.prepare(maxBlock, fadeSteps);

    if ((double)lastSampleRate != sampleRate)
    {
        lastSampleRate = (float)sampleRate;

        const auto c = designLowCut(sampleRate);
        for (auto* stage : {&lowCutStage1, &lowCutStage2})
            for (auto& section : *stage)
                section.setCoefficients(c[0], c[1], c[2], c[3], c[4]);

        const int rate = nearestSupportedRate(sampleRate);
        const auto* xyzTable = kalto::correctionTableXYZ(rate);
        const auto* wTable = kalto::correctionTableW(rate);
        for (auto& filter : xyzFilters)
            filter.initialize(xyzTable != nullptr ? *xyzTable : unitImpulse);
        wFilter.initialize(wTable != nullptr ? *wTable : unitImpulse);
    }

    jassert(inputMeters.size() == 4 && outputMeters.size() == 4);
    for (auto* meters : {&inputMeters, &outputMeters})
        for (auto& meter : *meters)
            meter.prepare(sampleRate, maxBlock);

    delayBuffer.clear();
    delayBufferFloat.clear();
    preparedBlockSize = maxBlock;

    juce::StringPairArray parameters;
    parameters.set("sampleRate", sampleRateText(sampleRate));
    parameters.set("bufferSize", juce::String(maximumExpectedSamplesPerBlock));
    logEvent("prepareToPlay", parameters);
}

void ZedUdurudavorAudioProcessor::releaseResources() {}

//==============================================================================
void ZedUdurudavorAudioProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    // No flush-to-zero mode here: it would change results for tiny inputs, and the low-cut state
    // snap already keeps denormals out of the recursive state during silence.
    applyPendingParameterChanges();

    const int numChannels = juce::jmin(4, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 4)
        return;

    if (numSamples <= preparedBlockSize)
    {
        processChunk(buffer);
        return;
    }

    // A block longer than the prepared size runs in parts; the buffer only refers to the host's
    // memory, so nothing is allocated.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int length = juce::jmin(preparedBlockSize, numSamples - start);
        juce::AudioBuffer<double> part(buffer.getArrayOfWritePointers(), 4, start, length);
        processChunk(part);
    }
}

void ZedUdurudavorAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 4)
        return;

    const int partLength = juce::jmin(preparedBlockSize, doubleBuffer.getNumSamples());
    for (int start = 0; start == 0 || start < numSamples; start += partLength)
    {
        const int length = juce::jmin(partLength, numSamples - start);
        juce::AudioBuffer<double> work(doubleBuffer.getArrayOfWritePointers(), 4, 0, length);

        for (int ch = 0; ch < 4; ++ch)
        {
            const float* in = buffer.getReadPointer(ch, start);
            double* out = work.getWritePointer(ch);
            for (int i = 0; i < length; ++i)
                out[i] = (double)in[i];
        }

        processBlock(work, midi);

        for (int ch = 0; ch < 4; ++ch)
        {
            const double* in = work.getReadPointer(ch);
            float* out = buffer.getWritePointer(ch, start);
            for (int i = 0; i < length; ++i)
                out[i] = (float)in[i];
        }

        if (length == 0)
            break;
    }
}

// A block longer than the prepared size reaches here in parts, and the meters count each part
// as a block: their hold and release timing assumes blocks of at most the prepared length.
void ZedUdurudavorAudioProcessor::processChunk(juce::AudioBuffer<double>& block) noexcept
{
    meterBlock(inputMeters, block);
    processLowCut(block);
    processSumAndDifference(block);
    processCoincidence(block);
    orientationMatrix.process(block);
    processRotation(block);
    outputFormatMatrix.process(block);
    meterBlock(outputMeters, block);
}

void ZedUdurudavorAudioProcessor::meterBlock(std::vector<juce::MeterDSP<double>>& meters,
                                             const juce::AudioBuffer<double>& block) noexcept
{
    for (size_t i = 0; i < meters.size(); ++i)
        meters[i].process(block, (int)i);
}

void ZedUdurudavorAudioProcessor::processLowCut(juce::AudioBuffer<double>& block) noexcept
{
    const int n = block.getNumSamples();

    if (lowCutGain.isRamping())
    {
        for (int ch = 0; ch < 4; ++ch)
            scratchBuffer.copyFrom(ch, 0, block, ch, 0, n);

        juce::DoubleIIRFilter::processCascades(lowCutStage1.data(), lowCutStage2.data(),
                                               scratchBuffer.getArrayOfWritePointers(), n);
        crossfade(lowCutGain, block, scratchBuffer);
    }
    else if (lowCutGain.getTargetValue() >= 0.5f)
    {
        juce::DoubleIIRFilter::processCascades(lowCutStage1.data(), lowCutStage2.data(),
                                               block.getArrayOfWritePointers(), n);
    }
}

void ZedUdurudavorAudioProcessor::processSumAndDifference(juce::AudioBuffer<double>& block) noexcept
{
    double* a = block.getWritePointer(0);
    double* b = block.getWritePointer(1);
    double* c = block.getWritePointer(2);
    double* d = block.getWritePointer(3);

    for (int s = 0; s < block.getNumSamples(); ++s)
    {
        const double sa = a[s], sb = b[s], sc = c[s], sd = d[s];
        a[s] = ((sa + sb) + sc) + sd;
        b[s] = ((sa + sb) - sc) - sd;
        c[s] = ((sa - sb) + sc) - sd;
        d[s] = ((sa - sb) - sc) + sd;
    }
}

void ZedUdurudavorAudioProcessor::applyDcGains(juce::AudioBuffer<double>& block) noexcept
{
    const int n = block.getNumSamples();
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::multiply(block.getWritePointer(ch), wDcGain, n);
    for (int ch = 1; ch < 4; ++ch)
        juce::FloatVectorOperations::multiply(block.getWritePointer(ch), xyzDcFactor, n);
}

void ZedUdurudavorAudioProcessor::processCoincidence(juce::AudioBuffer<double>& block) noexcept
{
    const int n = block.getNumSamples();

    if (coincidenceGain.isRamping())
    {
        for (int ch = 0; ch < 4; ++ch)
            scratchBuffer.copyFrom(ch, 0, block, ch, 0, n);

        applyDcGains(block);

        wFilter.processSamples(scratchBuffer.getWritePointer(0), n);
        for (int i = 0; i < 3; ++i)
            xyzFilters[(size_t)i].processSamples(scratchBuffer.getWritePointer(i + 1), n);

        crossfade(coincidenceGain, block, scratchBuffer);
    }
    else if (coincidenceGain.getTargetValue() >= 0.5f)
    {
        wFilter.processSamples(block.getWritePointer(0), n);
        for (int i = 0; i < 3; ++i)
            xyzFilters[(size_t)i].processSamples(block.getWritePointer(i + 1), n);
    }
    else
    {
        applyDcGains(block);
    }
}

void ZedUdurudavorAudioProcessor::processRotation(juce::AudioBuffer<double>& block) noexcept
{
    double* x = block.getWritePointer(1);
    double* y = block.getWritePointer(2);
    const int n = block.getNumSamples();

    if (rotationCos.isRamping() || rotationSin.isRamping())
    {
        for (int s = 0; s < n; ++s)
        {
            const double c = (double)rotationCos.getNextValue();
            const double si = (double)rotationSin.getNextValue();
            const double xs = x[s], ys = y[s];
            x[s] = c * xs - si * ys;
            y[s] = c * ys + si * xs;
        }
    }
    else if (rotationSin.getTargetValue() != 0.0f)
    {
        const double c = (double)rotationCos.getTargetValue();
        const double si = (double)rotationSin.getTargetValue();
        for (int s = 0; s < n; ++s)
        {
            const double xs = x[s], ys = y[s];
            x[s] = c * xs - si * ys;
            y[s] = c * ys + si * xs;
        }
    }
}

//==============================================================================
template <typename SampleType>
void ZedUdurudavorAudioProcessor::delayByLatency(juce::AudioBuffer<SampleType>& block,
                                                 juce::AudioBuffer<SampleType>& delayLine) noexcept
{
    constexpr int L = latencySamples;
    const int n = block.getNumSamples();

    for (int ch = 0; ch < juce::jmin(block.getNumChannels(), delayLine.getNumChannels()); ++ch)
    {
        SampleType* io = block.getWritePointer(ch);
        SampleType* line = delayLine.getWritePointer(ch);
        SampleType tail[L];

        if (n >= L)
        {
            std::memcpy(tail, io + (n - L), sizeof(tail));
            std::memmove(io + L, io, sizeof(SampleType) * (size_t)(n - L));
            std::memcpy(io, line, sizeof(tail));
            std::memcpy(line, tail, sizeof(tail));
        }
        else
        {
            // A block shorter than the latency: the oldest n delayed samples go out and the line
            // moves up by n.
            std::memcpy(tail, io, sizeof(SampleType) * (size_t)n);
            std::memcpy(io, line, sizeof(SampleType) * (size_t)n);
            std::memmove(line, line + n, sizeof(SampleType) * (size_t)(L - n));
            std::memcpy(line + (L - n), tail, sizeof(SampleType) * (size_t)n);
        }
    }
}

void ZedUdurudavorAudioProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    delayByLatency(buffer, delayBuffer);
}

void ZedUdurudavorAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    delayByLatency(buffer, delayBufferFloat);
}

//==============================================================================
juce::AudioProcessorEditor* ZedUdurudavorAudioProcessor::createEditor()
{
    auto* editor = new ZedUdurudavorAudioProcessorEditor(*this);
    logEvent("screenview");
    editor->buildMainWindow(parameterTree);
    return editor;
}

//==============================================================================
void ZedUdurudavorAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (parameterTree == nullptr || !parameterTree->state.isValid())
        return;

    // copyState first copies the parameters' latest values into the tree, which the framework
    // otherwise does only on a timer: a host saving right after a change, or saving and restoring
    // around a re-instantiation as some do when the sample rate changes, would lose it.
    StateBlob::write(parameterTree->copyState(), destData);
}

void ZedUdurudavorAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto tree = StateBlob::read(data, sizeInBytes);
    if (!tree.isValid())
        return;

    // The framework reads the text "nan" as a number. Like any other value that is not one, it
    // restores as 0, so that no parameter and no ramp ever holds NaN.
    for (const auto* id : {&highPassId, &coincidenceId, &rotationId, &orientationId, &outputFormatId})
    {
        auto child = tree.getChildWithProperty("id", *id);
        if (const auto* value = child.getPropertyPointer("value");
            value != nullptr && std::isnan((float)*value))
            child.setProperty("value", 0, nullptr);
    }

    parameterTree->replaceState(withParameterNodes(tree));
}

//==============================================================================
bool ZedUdurudavorAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto discrete = juce::AudioChannelSet::discreteChannels(4);

    const bool accepted = input == discrete || input == juce::AudioChannelSet::ambisonic(1) ||
                          input == juce::AudioChannelSet::quadraphonic() ||
                          input == juce::AudioChannelSet::createLCRS();
    if (!accepted)
        return false;

    // JUCE's VST3 wrapper has no speaker arrangement for four discrete channels and crashes while
    // processing with one, so that format never offers it.
    if (wrapperType == wrapperType_VST3 && input == discrete)
        return false;

    return layouts.getMainOutputChannelSet() == input;
}
