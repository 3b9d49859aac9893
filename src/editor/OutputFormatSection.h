/*
 * Declares a selector whose choice lives in the parameter rather than in the class, which owns
 * just the artwork and two buttons.
 */
#pragma once

#include "GuiComponent.h"
#include "SVGButtonParameterState.h"

// The output-format selector: "FuMa" and "ambiX" buttons under the section's caption.
class OutputFormatSection : public GuiComponent
{
public:
    OutputFormatSection(std::shared_ptr<juce::AudioProcessorValueTreeState> state,
                        const juce::String& paramId);

    void on_resized() override;

    // The reference is valid only as long as the section, which owns the button.
    SVGButtonParameterState& getFumaButton() noexcept { return *fumaButton; }
    SVGButtonParameterState& getAmbixButton() noexcept { return *ambixButton; }

private:
    std::unique_ptr<juce::Drawable> background;
    std::unique_ptr<SVGButtonParameterState> fumaButton;
    std::unique_ptr<SVGButtonParameterState> ambixButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OutputFormatSection)
};
