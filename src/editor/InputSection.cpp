/*
 * Places the background artwork beneath four meter strips that show the processor's input meters.
 * It passes an empty id, so the section is bound to no parameter.
 */
#include "InputSection.h"

#include "BinaryData.h"
#include "Globals.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

InputSection::InputSection(ZedUdurudavorAudioProcessor& p,
                           std::shared_ptr<juce::AudioProcessorValueTreeState> state)
    : kalto::MeterSection(p, p.getInputMeters(), std::move(state), juce::String()),
      background(Globals::getSVG(BinaryData::temp_binary_data_10))
{
    addAndMakeVisible(*background);
    // The capsules' colours, as the background's channel labels show them.
    addMeterStrips({juce::Colour(0xffddca4e), juce::Colour(0xffe54b25), juce::Colour(0xff5378bc),
                    juce::Colour(0xff59bb60)});
}

void InputSection::on_resized()
{
    fitDrawable(*background, getLocalBounds());
    // The base class positions the strips; without this call they would keep empty bounds.
    kalto::MeterSection::on_resized();
}
