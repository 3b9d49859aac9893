/*
 * Draws a text button in two layers: translucent black shading and a frame first, then the text.
 * The font height and the text box both follow from the button's size, so buttons of different
 * sizes keep the same proportions.
 */
#include "ButtonLookAndFeel.h"

#include "Globals.h"

namespace
{
const juce::Colour textColour{0xff38393a};
} // namespace

void ButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool isMouseOver, bool isButtonDown)
{
    // One pixel short of the button's height, so the bottom row stays unpainted.
    const juce::Rectangle<int> area(0, 0, button.getWidth(), button.getHeight() - 1);

    if (isMouseOver)
    {
        g.setColour(juce::Colour(0x10000000));
        g.fillRect(area);
    }
    // Drawn on top of the hover shade, so a button pressed under the mouse gets both.
    if (isButtonDown)
    {
        g.setColour(juce::Colour(0x20000000));
        g.fillRect(area);
    }

    g.setColour(juce::Colour(0xff000000));
    g.drawRect(area, 1);
}

juce::Font ButtonLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return Globals::tavelnbk.withHeight(juce::jlimit(0.1f, 10000.0f, (float)buttonHeight * 0.333737f));
}

juce::Rectangle<int> ButtonLookAndFeel::getTextArea(juce::TextButton& button)
{
    const auto font = getTextButtonFont(button, button.getHeight());
    const int width = button.getWidth();
    const int height = button.getHeight();

    // Worked example for an unconnected 90 x 30 button: yIndent is 4, cornerSize 15 and fontSize
    // 6, so both side indents are 6 and the box is 78 x 22 at (6, 4).
    const int yIndent = juce::jmin(4, juce::roundToInt((float)height * 0.3f));
    const int cornerSize = juce::jmin(width, height) / 2;
    const int fontSize = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontSize, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontSize, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));

    return {leftIndent, yIndent, width - leftIndent - rightIndent, height - yIndent * 2};
}

void ButtonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.setColour(textColour);

    const auto area = getTextArea(button);
    if (area.getWidth() > 0)
        g.drawFittedText(button.getButtonText(), area, juce::Justification::centred, 2);
}
