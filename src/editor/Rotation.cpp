/*
 * Stacks a dial and a text field over a background, both bound to the same parameter, through
 * which an edit in one reaches the other.
 */
#include "Rotation.h"

#include "BinaryData.h"
#include "Globals.h"

Rotation::Rotation(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& id)
    : GuiComponent(state, id, {}), background(Globals::getSVG(BinaryData::temp_binary_data_29)),
      knob(std::make_unique<RotationKnob>(state, id)),
      textEntry(std::make_unique<RotationEditLabel>(state, id))
{
    addAndMakeVisible(*background);
    addAndMakeVisible(*knob);
    addAndMakeVisible(*textEntry);
}

void Rotation::on_paramChanged() {}

void Rotation::on_resized()
{
    fitDrawable(*background, getLocalBounds());
    // Square, because the knob derives its circle from the width alone.
    knob->setBounds(37, 76, 145, 145);
    textEntry->setBounds(81, 18, 58, 17);
}
