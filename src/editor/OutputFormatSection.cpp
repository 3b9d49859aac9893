/*
 * Connects two image buttons to one parameter, with 0 standing for FuMa and 1 for ambiX. Each
 * button compares the parameter with its own value and writes that value when clicked, so the
 * section holds no selection state and only handles ownership, stacking and placement.
 */
#include "OutputFormatSection.h"

#include "BinaryData.h"
#include "Globals.h"

OutputFormatSection::OutputFormatSection(std::shared_ptr<juce::AudioProcessorValueTreeState> state,
                                         const juce::String& id)
    : GuiComponent(state, id, {}), background(Globals::getSVG(BinaryData::temp_binary_data_24)),
      fumaButton(std::make_unique<SVGButtonParameterState>(0.0f, state, id, juce::String(),
                                                           Globals::getSVG(BinaryData::temp_binary_data_25),
                                                           Globals::getSVG(BinaryData::temp_binary_data_26))),
      ambixButton(std::make_unique<SVGButtonParameterState>(1.0f, state, id, juce::String(),
                                                            Globals::getSVG(BinaryData::temp_binary_data_2),
                                                            Globals::getSVG(BinaryData::temp_binary_data_3)))
{
    // The background goes in first, since later children are drawn over it.
    addAndMakeVisible(*background);
    addAndMakeVisible(*fumaButton);
    addAndMakeVisible(*ambixButton);
}

void OutputFormatSection::on_resized()
{
    const int h = getHeight();
    fitDrawable(*background, getLocalBounds());
    // Both buttons hang from the bottom edge; FuMa ends at x = 45 and ambiX runs from 59 to 137,
    // leaving 14 pixels between them.
    fumaButton->setBounds(0, h - 17, 45, 17);
    ambixButton->setBounds(59, h - 17, 78, 17);
}
