/*
 * Checks the font, text area and background given to a text button by calling the look-and-feel
 * directly, without a window. The drawing test paints into a cleared image, so an alpha of 0 there
 * means that nothing was painted.
 */
#include "editor/ButtonLookAndFeel.h"

#include <gtest/gtest.h>

TEST(ButtonLookAndFeel, ThirtyPixelButtonGetsATenPixelFontAndAFourPixelIndent)
{
    ButtonLookAndFeel lookAndFeel;
    juce::TextButton button("Show EULA");
    button.setSize(70, 30);

    EXPECT_NEAR(lookAndFeel.getTextButtonFont(button, 30).getHeight(), 10.01211f, 1e-4f);
    // Indents: y min(4, 9); sides min(round(0.6 x 10.01), 2 + 15 / 2).
    EXPECT_EQ(lookAndFeel.getTextArea(button), juce::Rectangle<int>(6, 4, 58, 22));

    // A tall narrow button, where a connected edge gets the smaller indent: corner 4, font 20 px.
    button.setConnectedEdges(juce::Button::ConnectedOnLeft);
    button.setSize(8, 100);
    // The left indent is 3 and the right 4, so 8 - 3 - 4 leaves a width of 1.
    EXPECT_EQ(lookAndFeel.getTextArea(button), juce::Rectangle<int>(3, 4, 1, 92));
}

TEST(ButtonLookAndFeel, FrameLeavesTheBottomRowFree)
{
    ButtonLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize(70, 30);

    juce::Image image(juce::Image::ARGB, 70, 30, true);
    juce::Graphics g(image);
    lookAndFeel.drawButtonBackground(g, button, juce::Colours::red, false, true);

    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::black);
    // Row 28 is the frame's last row, as 29 rows are numbered from 0.
    EXPECT_EQ(image.getPixelAt(69, 28), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(35, 29).getAlpha(), 0) << "the frame is one pixel shorter than the button";
    EXPECT_EQ(image.getPixelAt(35, 15).getAlpha(), 0x20) << "pressed: black at alpha 32, colour ignored";
}
