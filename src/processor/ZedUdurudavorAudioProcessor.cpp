#include "ZedUdurudavorAudioProcessor.h"

#include "Parameters.h"
#include "StateBlob.h"
#include "Utilities.h"
#include "UnsnappedTextParameter.h"
#include "analytics/AnalyticsRegistration.h"
#include "editor/ZedUdurudavorAudioProcessorEditor.h"

#include <juce_analytics/juce_analytics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

namespace
{
namespace P = kalto::parameters;

void registerParameter(juce::AudioProcessorValueTreeState& tree, const P::OnOff& onOff)
{
    juce::Utilities::createAndAddOnOffParameter(tree, onOff.id, onOff.name, onOff.defaultOn);
}

template <typename Enum, std::size_t numChoices>
void registerParameter(juce::AudioProcessorValueTreeState& tree, const P::Choice<Enum, numChoices>& choice)
{
    juce::Utilities::createAndAddListParameter(tree, choice.id, choice.name, choice.choices(),
                                               choice.defaultIndex());
}

void registerParameter(juce::AudioProcessorValueTreeState& tree, const P::Stepped& rotation)
{
    tree.createAndAddParameter(std::make_unique<kalto::UnsnappedTextParameter>(
        rotation.id, rotation.name, rotation.label, rotation.range(), rotation.defaultValue,
        [](float v) { return ZedUdurudavorAudioProcessor::rotationValueToText(v); }, nullptr, false));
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
        kalto::AnalyticsRegistration::ensureDestinationRegistered();
        logEvent("startup");
    }

    parameterTree = std::make_shared<juce::AudioProcessorValueTreeState>(*this, nullptr);
    auto& tree = *parameterTree;

    // In host index order: each parameter is created, listened to, and set to its default, which
    // reaches parameterChanged at once.
    P::forEach(
        [this, &tree](const auto& declaration)
        {
            registerParameter(tree, declaration);
            tree.addParameterListener(declaration.id, this);
            if (auto* parameter = tree.getParameter(declaration.id))
                parameter->setValueNotifyingHost(parameter->getDefaultValue());
        });

    tree.state = withParameterNodes(juce::ValueTree("parameters"));

    setLatencySamples(latencySamples);

    // The chain's ramps have length 0 until prepared, so the defaults take effect at once.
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
    return juce::String(static_cast<long long>(std::nearbyint(value)));
}

void ZedUdurudavorAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    for (int index = 0; index < P::count; ++index)
        if (parameterID == P::ids[static_cast<std::size_t>(index)])
            return pendingChanges.post(index, newValue);
}

void ZedUdurudavorAudioProcessor::applyPendingParameterChanges() noexcept
{
    pendingChanges.consume(
        [this](int index, float value)
        {
            switch (index)
            {
            case P::highPassIndex:
                chain.setLowCut(P::highPass.isOn(value));
                break;
            case P::coincidenceIndex:
                chain.setCoincidence(P::coincidence.isOn(value));
                break;
            case P::rotationIndex:
                chain.setRotation(value);
                break;
            case P::orientationIndex:
                if (const auto orientation = P::orientation.choiceOf(value))
                    chain.setOrientation(*orientation);
                break;
            case P::outputFormatIndex:
                if (const auto format = P::outputFormat.choiceOf(value))
                    chain.setOutputFormat(*format);
                break;
            default:
                break;
            }
        });
}

//==============================================================================
void ZedUdurudavorAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    applyPendingParameterChanges();

    const int maxBlock = juce::jmax(1, maximumExpectedSamplesPerBlock);
    chain.prepare(sampleRate, maxBlock);

    jassert(inputMeters.size() == 4 && outputMeters.size() == 4);
    for (auto* meters : {&inputMeters, &outputMeters})
        for (auto& meter : *meters)
            meter.prepare(sampleRate, maxBlock);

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
    chain.process(buffer, this);
}

void ZedUdurudavorAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    applyPendingParameterChanges();
    chain.process(buffer, this);
}

// A block longer than the prepared size reaches the meters in parts, each counted as a block:
// their hold and release timing assumes blocks of at most the prepared length.
void ZedUdurudavorAudioProcessor::chainInput(const juce::AudioBuffer<double>& part) noexcept
{
    for (size_t i = 0; i < inputMeters.size(); ++i)
        inputMeters[i].process(part, static_cast<int>(i));
}

void ZedUdurudavorAudioProcessor::chainOutput(const juce::AudioBuffer<double>& part) noexcept
{
    for (size_t i = 0; i < outputMeters.size(); ++i)
        outputMeters[i].process(part, static_cast<int>(i));
}

void ZedUdurudavorAudioProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    chain.processBypassed(buffer);
}

void ZedUdurudavorAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    chain.processBypassed(buffer);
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
    kalto::StateBlob::write(parameterTree->copyState(), destData);
}

void ZedUdurudavorAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto tree = kalto::StateBlob::read(data, sizeInBytes);
    if (!tree.isValid())
        return;

    // The framework reads the text "nan" as a number. Like any other value that is not one, it
    // restores as 0, so that no parameter and no ramp ever holds NaN; duplicate entries included,
    // since the framework passes through each of them on its way.
    for (auto child : tree)
    {
        const auto isParameter = [&child](const char* id)
        { return child.getProperty("id").toString() == id; };
        if (const auto* value = child.getPropertyPointer("value");
            value != nullptr && std::isnan(static_cast<float>(*value)) &&
            std::any_of(P::ids.begin(), P::ids.end(), isParameter))
            child.setProperty("value", 0, nullptr);
    }

    parameterTree->replaceState(withParameterNodes(tree));

    // The framework attaches each parameter to the last child carrying its id, but a saved state
    // is read first-wins. Announcing the first such child again re-attaches the parameter to it
    // and takes its value (the framework hears this from "PARAM" children only, which is what
    // every saved state holds); the later duplicates stay in the tree and are saved as they were.
    for (const auto* id : P::ids)
    {
        int matches = 0;
        for (const auto& child : tree)
            matches += child.getProperty("id").toString() == id ? 1 : 0;
        if (matches > 1)
            tree.getChildWithProperty("id", id).sendPropertyChangeMessage("id");
    }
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
