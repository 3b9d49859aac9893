#pragma once

#include "GuiComponent.h"
#include "RotationEditLabel.h"
#include "RotationKnob.h"

// The rotation section: the caption and ring of dial marks, the dial and the angle entry. The dial
// and the entry keep in step through the parameter; the section itself does not redraw on changes.
class Rotation : public GuiComponent
{
public:
    Rotation(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId);

    // Nothing; the dial and the entry follow the parameter themselves.
    void on_paramChanged() override;
    void on_resized() override;

    RotationKnob& getKnob() noexcept { return *knob; }
    RotationEditLabel& getTextEntry() noexcept { return *textEntry; }

private:
    std::unique_ptr<juce::Drawable> background;
    std::unique_ptr<RotationKnob> knob;
    std::unique_ptr<RotationEditLabel> textEntry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Rotation)
};
