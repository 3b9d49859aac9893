#include "MeterSection.h"

#include <cmath>

namespace kalto
{
namespace
{
const juce::Colour fullScaleColour{0xffe54b25};

// An amplitude in dB, floored at -100 dB.
float amplitudeToDecibels(float amplitude)
{
    return amplitude > 0.0f ? juce::jmax(20.0f * std::log10(amplitude), -100.0f) : -100.0f;
}

// A power in dB, floored at -100 dB.
float powerToDecibels(float power)
{
    return power > 0.0f ? 0.5f * juce::jmax(20.0f * std::log10(power), -200.0f) : -100.0f;
}
} // namespace

MeterSection::MeterSection(ZedUdurudavorAudioProcessor& p, std::vector<juce::MeterDSP<double>>& m,
                           std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& id)
    : GuiComponent(std::move(state), id, {}), processor(p), meters(m)
{
    for (auto& meter : meters)
        meter.enable();
}

MeterSection::~MeterSection()
{
    for (auto& meter : meters)
        meter.disable();
}

void MeterSection::addMeterStrips(const std::array<juce::Colour, numChannels>& levelColours)
{
    // Within a channel the level strip lies over the peak strip and the marker over both.
    for (const auto& colour : levelColours)
    {
        peakStrips.push_back(std::make_unique<MeterStrip>(juce::Colour(0xffc6c6c6)));
        levelStrips.push_back(std::make_unique<MeterStrip>(colour));
        peakHoldBars.push_back(std::make_unique<MeterPeakHoldBar>());
        addAndMakeVisible(*peakStrips.back());
        addAndMakeVisible(*levelStrips.back());
        addAndMakeVisible(*peakHoldBars.back());
    }
}

void MeterSection::on_resized()
{
    for (size_t i = 0; i < levelStrips.size(); ++i)
    {
        const juce::Rectangle<int> bounds(stripX((int)i), stripTop, stripWidth, stripHeight);
        peakStrips[i]->setBounds(bounds);
        levelStrips[i]->setBounds(bounds);
    }
}

void MeterSection::repaintMeter()
{
    const size_t count = juce::jmin(levelStrips.size(), meters.size());
    for (size_t i = 0; i < count; ++i)
    {
        auto& meter = meters[i];
        // The reader's order matters: readPeak decides whether audio has stalled, readLevel
        // follows that decision.
        const float peak = amplitudeToDecibels(meter.readPeak());
        peakStrips[i]->setLevel(MeterStrip::heightForDecibels(peak, peakStrips[i]->getHeight()));

        updateHoldMarker(*peakHoldBars[i], (int)i, amplitudeToDecibels(meter.readHold()));

        const float level = powerToDecibels(meter.readLevel());
        levelStrips[i]->setLevel(MeterStrip::heightForDecibels(level, levelStrips[i]->getHeight()));
    }
}

void MeterSection::updateHoldMarker(MeterPeakHoldBar& marker, int channel, float hold)
{
    const float clamped = hold < -54.0f ? -54.0f : juce::jmin(hold, 0.0f);

    // Red only while the hold sits at full scale.
    marker.setColour(clamped == 0.0f ? fullScaleColour : marker.getNormalColour());
    marker.setVisible(clamped >= -53.0f);
    marker.setBounds(stripX(channel), stripTop + (int)(clamped * -178.0f / 54.0f), stripWidth, 2);
}
} // namespace kalto
