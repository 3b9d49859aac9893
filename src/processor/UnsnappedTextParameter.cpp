/*
 * Converts between normalised values and host text along a straight line from range start to range
 * end. Neither direction consults the range's interval or skew, so values between two steps keep
 * their exact position. Each direction uses the function given to the constructor, or plain number
 * text when that function is empty.
 */
#include "UnsnappedTextParameter.h"

namespace kalto
{
namespace
{
juce::AudioParameterFloatAttributes makeAttributes(const juce::String& label)
{
    return juce::AudioParameterFloatAttributes()
        .withLabel(label)
        .withAutomatable(true)
        .withMeta(false)
        .withCategory(juce::AudioProcessorParameter::genericParameter);
}
} // namespace

UnsnappedTextParameter::UnsnappedTextParameter(const juce::String& id, const juce::String& name,
                                               const juce::String& label,
                                               juce::NormalisableRange<float> range, float defaultValue,
                                               ValueToText valueToText, TextToValue textToValue,
                                               bool isDiscrete, bool isBoolean)
    : AudioParameterFloat(juce::ParameterID(id), name, range, defaultValue, makeAttributes(label)),
      valueToTextFunction(std::move(valueToText)), textToValueFunction(std::move(textToValue)),
      discrete(isDiscrete), boolean(isBoolean)
{
}

juce::String UnsnappedTextParameter::getText(float normalisedValue, int maximumStringLength) const
{
    const auto& range = getNormalisableRange();
    // The input is clamped first, so text never describes a value outside the range; on a range of
    // 0 to 4, 0.3 gives 1.2.
    const float real = range.start + juce::jlimit(0.0f, 1.0f, normalisedValue) * (range.end - range.start);

    if (valueToTextFunction != nullptr)
        return valueToTextFunction(real);

    // The length limit applies to this fallback only; a negative limit yields empty text.
    return juce::String(real, 0, false).substring(0, juce::jmax(0, maximumStringLength));
}

float UnsnappedTextParameter::getValueForText(const juce::String& text) const
{
    const auto& range = getNormalisableRange();
    // On a range of 0 to 4, the text "6" returns 1.5.
    const float real = textToValueFunction != nullptr ? textToValueFunction(text) : text.getFloatValue();
    return (real - range.start) / (range.end - range.start);
}
} // namespace kalto
