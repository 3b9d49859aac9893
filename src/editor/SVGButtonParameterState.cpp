/*
 * Keeps a button's look in step with one parameter value. Changes arrive through on_paramChanged,
 * which compares and swaps the images; a click goes the other way, showing the selection first and
 * then sending the value.
 */
#include "SVGButtonParameterState.h"

SVGButtonParameterState::SVGButtonParameterState(float value,
                                                 std::shared_ptr<juce::AudioProcessorValueTreeState> state,
                                                 const juce::String& id, const juce::String& name,
                                                 juce::Drawable* selected_, juce::Drawable* unselected_)
    : SVGButton(std::move(state), id, name, selected_, unselected_), stateValue(value)
{
    // The value to compare with is already set here, so the button starts with the right image.
    on_paramChanged();
}

void SVGButtonParameterState::showSelected(bool isSelected)
{
    selected = isSelected;
    if (selectedImage != nullptr)
        selectedImage->setVisible(isSelected);
    if (unselectedImage != nullptr)
        unselectedImage->setVisible(!isSelected);
}

void SVGButtonParameterState::on_paramChanged()
{
    // Choice and on/off parameters hold whole numbers, so the comparison is exact.
    const float current = paramId.isNotEmpty() ? paramValue.load() : 0.0f;
    showSelected(current == stateValue);
}

void SVGButtonParameterState::mouseDown(const juce::MouseEvent&)
{
    // A click on the selected button opens no gesture and sends nothing.
    if (selected)
        return;

    // Shown at once; the parameter's answer then deselects the group's other buttons.
    showSelected(true);

    parameterChangeStarted();
    // The host expects 0 to 1, so the plain value is converted: on a linear range from 0 to 2, the
    // value 1 is sent as 0.5.
    if (paramId.isNotEmpty())
        setValueNotifyingHost(parameterTree->getParameterRange(paramId).convertTo0to1(stateValue));
    parameterChangeEnded();
}
