#pragma once

#include "SVGButton.h"

// An image button that stands for one plain value of its parameter: selected exactly while the
// parameter holds that value. A click on it while unselected sets the parameter to its value in
// one host gesture, so the buttons of one parameter behave as a radio group.
class SVGButtonParameterState : public SVGButton
{
public:
    // Takes ownership of the images.
    SVGButtonParameterState(float stateValue, std::shared_ptr<juce::AudioProcessorValueTreeState> state,
                            const juce::String& paramId, const juce::String& name,
                            juce::Drawable* selectedImage, juce::Drawable* unselectedImage);

    void mouseDown(const juce::MouseEvent& e) override;
    // Reselects from the parameter's value.
    void on_paramChanged() override;

private:
    void showSelected(bool isSelected);

    float stateValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SVGButtonParameterState)
};
