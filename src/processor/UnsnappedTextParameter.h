#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalto
{
// A parameter-tree parameter whose host texts follow the plain range: the text of a normalised
// value is the value-to-text function of its unsnapped real value (normalised 0.8 on an on/off
// parameter reads "on"), and a text maps to a normalised value that is not clamped, so callers can
// tell an out-of-range entry from a valid one. Hosts ask for texts on any thread; the text
// functions only read what the constructor set.
class UnsnappedTextParameter : public juce::AudioParameterFloat
{
public:
    using ValueToText = std::function<juce::String(float)>;
    using TextToValue = std::function<float(const juce::String&)>;

    UnsnappedTextParameter(const juce::String& id, const juce::String& name, const juce::String& label,
                           juce::NormalisableRange<float> range, float defaultValue, ValueToText valueToText,
                           TextToValue textToValue, bool isDiscrete, bool isBoolean = false);

    bool isDiscrete() const override { return discrete; }
    // An on/off switch: the LV2 wrapper describes it to hosts as a toggle.
    bool isBoolean() const override { return boolean; }
    // The host sees (end - start) / interval + 1 steps.
    int getNumSteps() const override { return RangedAudioParameter::getNumSteps(); }

    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;

private:
    ValueToText valueToTextFunction;
    TextToValue textToValueFunction;
    bool discrete;
    bool boolean;
};
} // namespace kalto
