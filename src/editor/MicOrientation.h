#pragma once

#include "GuiComponent.h"
#include "SVGButtonParameterState.h"

// The microphone-orientation selector: "Upright", "UpsideDown" and "Endfire". The upside-down
// button shows the upright artwork turned by half a turn.
class MicOrientation : public GuiComponent
{
public:
    MicOrientation(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId);

    void on_resized() override;

    // Turns a drawable by an angle (radians) about the centre of its own bounds,
    // after whatever transform it has.
    static void rotateSVG(juce::Drawable& drawable, float angle);

    SVGButtonParameterState& getUprightButton() noexcept { return *uprightButton; }
    SVGButtonParameterState& getUpsideDownButton() noexcept { return *upsideDownButton; }
    SVGButtonParameterState& getEndfireButton() noexcept { return *endfireButton; }

private:
    std::unique_ptr<juce::Drawable> background;
    std::unique_ptr<SVGButtonParameterState> uprightButton;
    std::unique_ptr<SVGButtonParameterState> upsideDownButton;
    std::unique_ptr<SVGButtonParameterState> endfireButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MicOrientation)
};
