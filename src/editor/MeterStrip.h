#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One bar of a meter: filled from the bottom to a height in pixels. A new height repaints only the
// band between the painted height and the new one (with a margin), except the first, which
// repaints the whole strip.
class MeterStrip : public juce::Component
{
public:
    explicit MeterStrip(juce::Colour colour);

    void paint(juce::Graphics& g) override;

    // Sets the filled height and repaints what changed.
    void setLevel(int newLevel);
    int getLevel() const noexcept { return level; }
    juce::Colour getColour() const noexcept { return colour; }

    // The filled height for a value in dB on a strip of a given height: linear in dB, empty at
    // -54 dB and below, full at 0 dB and above.
    static int heightForDecibels(float decibels, int stripHeight);

private:
    juce::Colour colour;
    int level = 0;
    int lastPaintedLevel = 0;
    bool needsFullRepaint = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeterStrip)
};
