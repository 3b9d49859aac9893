/*
 * Draws a bar whose height setLevel stores and paint fills from the bottom edge; paint also
 * records the height it drew, which setLevel needs to find the band to invalidate next time.
 */
#include "MeterStrip.h"

MeterStrip::MeterStrip(juce::Colour c) : colour(c) {}

void MeterStrip::paint(juce::Graphics& g)
{
    g.setColour(colour);
    g.fillRect(0, getHeight() - level, getWidth(), level);
    lastPaintedLevel = level;
}

void MeterStrip::setLevel(int newLevel)
{
    level = newLevel;

    if (needsFullRepaint)
    {
        needsFullRepaint = false;
        repaint();
        return;
    }

    // Measured from what was last painted, so heights set between two paints are covered too.
    const int change = std::abs(newLevel - lastPaintedLevel);
    if (change > 0)
        repaint(0, getHeight() - 3 - juce::jmax(newLevel, lastPaintedLevel), getWidth(), change + 6);
}

int MeterStrip::heightForDecibels(float decibels, int stripHeight)
{
    if (decibels < -54.0f)
        return 0;
    // With -27 dB on a 179-pixel strip this is 27 * 179 / 54 = 89.5, cut to 89.
    return (int)((juce::jmin(decibels, 0.0f) + 54.0f) * (float)stripHeight / 54.0f);
}
