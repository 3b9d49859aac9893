#pragma once

#include "GuiComponent.h"
#include "SVGButtonParameterState.h"

namespace kalto
{
// A section that switches an on/off parameter: a background with the caption and the switch's
// frame, and an "on" and an "off" button side by side with a light gap between them.
class OnOffSection : public GuiComponent
{
public:
    // The SVG texts of the background and of each button's selected and unselected
    // artwork.
    OnOffSection(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId,
                 const char* backgroundSvg, const char* onSelectedSvg, const char* onUnselectedSvg,
                 const char* offSelectedSvg, const char* offUnselectedSvg);

    // Fills the gap between the buttons.
    void paint(juce::Graphics& g) override;
    void on_resized() override;

    SVGButtonParameterState& getOnButton() noexcept { return *onButton; }
    SVGButtonParameterState& getOffButton() noexcept { return *offButton; }

private:
    std::unique_ptr<juce::Drawable> background;
    std::unique_ptr<SVGButtonParameterState> onButton;
    std::unique_ptr<SVGButtonParameterState> offButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OnOffSection)
};
} // namespace kalto
