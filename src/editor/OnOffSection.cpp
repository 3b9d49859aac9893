/*
 * Pairs an "on" button for the value 1 with an "off" button for the value 0, both bound to the
 * same parameter, so a change made through one reaches the other by way of the parameter. The
 * buttons sit on the bottom edge, and paint fills the space between them.
 */
#include "OnOffSection.h"

#include "Globals.h"

namespace kalto
{
OnOffSection::OnOffSection(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& id,
                           const char* backgroundSvg, const char* onSelectedSvg, const char* onUnselectedSvg,
                           const char* offSelectedSvg, const char* offUnselectedSvg)
    : GuiComponent(state, id, {}), background(Globals::getSVG(backgroundSvg)),
      onButton(std::make_unique<SVGButtonParameterState>(
          1.0f, state, id, juce::String(), Globals::getSVG(onSelectedSvg), Globals::getSVG(onUnselectedSvg))),
      offButton(std::make_unique<SVGButtonParameterState>(0.0f, state, id, juce::String(),
                                                          Globals::getSVG(offSelectedSvg),
                                                          Globals::getSVG(offUnselectedSvg)))
{
    addAndMakeVisible(*background);
    addAndMakeVisible(*onButton);
    addAndMakeVisible(*offButton);
}

void OnOffSection::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xfff3f3f3));
    // Spans x from 72 to 92, exactly from the right edge of the "on" button (27 + 45) to the left
    // edge of the "off" button, so it must move with the bounds in on_resized.
    g.fillRect(72, getHeight() - 17, 20, 17);
}

void OnOffSection::on_resized()
{
    const int h = getHeight();
    fitDrawable(*background, getLocalBounds());
    onButton->setBounds(27, h - 17, 45, 17);
    offButton->setBounds(92, h - 17, 45, 17);
}
} // namespace kalto
