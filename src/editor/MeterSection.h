#pragma once

#include "GuiComponent.h"
#include "MeterPeakHoldBar.h"
#include "MeterStrip.h"
#include "dsp/MeterDSP.h"

#include <array>
#include <vector>

class ZedUdurudavorAudioProcessor;

namespace kalto
{
// Four meter bars over a background, fed by four of the processor's meters: for each channel a
// light grey peak strip, a level strip in front of it and a peak-hold marker on top, on a scale
// from -54 dB (empty) to 0 dB (full).
//
// The section switches its meters on for as long as it exists. The processor creates its meters
// once, with itself, and never replaces them, so the meters enabled here are the ones that
// prepareToPlay prepares and the audio thread feeds for the whole life of the section: a
// prepareToPlay while the editor is open keeps them running.
class MeterSection : public GuiComponent
{
public:
    ~MeterSection() override;

    // Reads every meter once and moves the bars; called every 33 ms.
    void repaintMeter();

    // Places the strips (the markers are placed by repaintMeter).
    void on_resized() override;

    MeterStrip& getPeakStrip(int channel) { return *peakStrips[(size_t)channel]; }
    MeterStrip& getLevelStrip(int channel) { return *levelStrips[(size_t)channel]; }
    MeterPeakHoldBar& getPeakHoldBar(int channel) { return *peakHoldBars[(size_t)channel]; }

    static constexpr int numChannels = 4;
    static constexpr int stripTop = 22;
    static constexpr int stripWidth = 11;
    static constexpr int stripHeight = 179;
    static int stripX(int channel) noexcept { return 33 + 30 * channel; }

protected:
    // Enables the meters.
    MeterSection(ZedUdurudavorAudioProcessor& processor, std::vector<juce::MeterDSP<double>>& meters,
                 std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId);

    // Adds the bars over whatever the derived section has added before.
    void addMeterStrips(const std::array<juce::Colour, numChannels>& levelColours);

    ZedUdurudavorAudioProcessor& processor;

private:
    void updateHoldMarker(MeterPeakHoldBar& marker, int channel, float hold);

    std::vector<juce::MeterDSP<double>>& meters;
    std::vector<std::unique_ptr<MeterStrip>> levelStrips;
    std::vector<std::unique_ptr<MeterPeakHoldBar>> peakHoldBars;
    std::vector<std::unique_ptr<MeterStrip>> peakStrips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeterSection)
};
} // namespace kalto
