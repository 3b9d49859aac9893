#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The 2-pixel peak-hold marker of a meter bar: grey, red while the hold is at full scale.
class MeterPeakHoldBar : public juce::Component
{
public:
    MeterPeakHoldBar();

    void paint(juce::Graphics& g) override;

    // Repaints only when the colour changes.
    void setColour(juce::Colour newColour);
    juce::Colour getColour() const noexcept { return colour; }
    juce::Colour getNormalColour() const noexcept { return normalColour; }

private:
    juce::Colour colour{0xff787878};
    juce::Colour normalColour{0xff787878};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeterPeakHoldBar)
};
