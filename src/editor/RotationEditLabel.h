#pragma once

#include "GuiComponent.h"

// The rotation's text field: shows the angle in whole degrees with a degree sign and takes a typed
// angle after a single click. Typing is limited to four characters of digits and minus; an empty
// entry means 0, and an angle outside the parameter's range restores the text shown before.
class RotationEditLabel : public GuiComponent, public juce::Label::Listener
{
public:
    RotationEditLabel(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId);
    ~RotationEditLabel() override;

    // Shows the parameter's text with a degree sign.
    void on_paramChanged() override;
    void on_resized() override;
    // The user committed a changed text.
    void labelTextChanged(juce::Label* labelThatHasChanged) override;
    // Filters the typing and remembers the text shown before.
    void editorShown(juce::Label* labelShowingEditor, juce::TextEditor& editor) override;

    juce::Label& getLabel() noexcept { return *label; }

private:
    juce::Font font;
    std::unique_ptr<juce::Label> label;
    juce::String previousText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RotationEditLabel)
};
