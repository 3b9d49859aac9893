#include "MeterPeakHoldBar.h"

MeterPeakHoldBar::MeterPeakHoldBar()
{
    // It covers its whole area, so nothing beneath it needs repainting and no clip is needed.
    setOpaque(true);
    setPaintingIsUnclipped(true);
}

void MeterPeakHoldBar::paint(juce::Graphics& g)
{
    // Painting is not clipped to the marker, so it must keep to its own bounds.
    g.setColour(colour);
    g.fillRect(getLocalBounds());
}

void MeterPeakHoldBar::setColour(juce::Colour newColour)
{
    if (newColour == colour)
        return;
    colour = newColour;
    repaint();
}
