#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The drawing style of the editor's text buttons: a thin black frame that darkens under the mouse
// and while pressed, and the editor's font at a third of the button's height.
class ButtonLookAndFeel : public juce::LookAndFeel_V3
{
public:
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOver, bool isButtonDown) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOver,
                        bool isButtonDown) override;

    // The box, in the button's coordinates, that drawButtonText fits the text into.
    juce::Rectangle<int> getTextArea(juce::TextButton& button);
};
