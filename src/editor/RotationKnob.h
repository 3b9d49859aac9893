#pragma once

#include "GuiComponent.h"

// The rotation dial: a light disc with a pointer at the rotation angle, clockwise from straight up.
// A press inside the disc opens a gesture and the pointer then follows the mouse around the centre
// until the release; a command-press or a double click returns the rotation to its default.
class RotationKnob : public GuiComponent
{
public:
    RotationKnob(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void on_resized() override;

    // Whether a press on the dial is being held.
    bool isTouched() const { return (bool)touched.getValue(); }

private:
    bool isInsideDial(const juce::MouseEvent& e) const;

    juce::Path hitCircle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RotationKnob)
};
