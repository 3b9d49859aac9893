/*
 * Puts two alternative backgrounds under the meter bars and shows one of them, depending on the
 * parameter; the bars themselves are created, placed and updated by the base class.
 */
#include "OutputSection.h"

#include "BinaryData.h"
#include "Globals.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

OutputSection::OutputSection(ZedUdurudavorAudioProcessor& p,
                             std::shared_ptr<juce::AudioProcessorValueTreeState> state,
                             const juce::String& id)
    : kalto::MeterSection(p, p.getOutputMeters(), std::move(state), id),
      fumaBackground(Globals::getSVG(BinaryData::temp_binary_data_27)),
      ambixBackground(Globals::getSVG(BinaryData::temp_binary_data_28))
{
    addAndMakeVisible(*fumaBackground);
    addChildComponent(*ambixBackground);

    const juce::Colour grey(0xff7c7c7c);
    // Must follow the backgrounds, or they would cover the bars.
    addMeterStrips({grey, grey, grey, grey});

    // Picks the background for the value the parameter already has.
    on_paramChanged();
}

void OutputSection::on_paramChanged()
{
    // Without a parameter the FuMa labels are shown.
    const bool fuma = paramId.isEmpty() || paramValue.load() == 0.0f;
    fumaBackground->setVisible(fuma);
    ambixBackground->setVisible(!fuma);
}

void OutputSection::on_resized()
{
    fitDrawable(*fumaBackground, getLocalBounds());
    fitDrawable(*ambixBackground, getLocalBounds());
    // The base class places the strips, so leaving this out would leave them without bounds.
    kalto::MeterSection::on_resized();
}
