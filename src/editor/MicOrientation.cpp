/*
 * Builds three buttons on one parameter, for the values 0, 1 and 2, and lays them out in a row
 * over a background. The artwork is loaded, copied and turned first, and only then handed to the
 * buttons, which keep the transform they find on it as the base for later fits. After construction
 * the buttons follow the parameter themselves, so the section only places them.
 */
#include "MicOrientation.h"

#include "BinaryData.h"
#include "Globals.h"

MicOrientation::MicOrientation(std::shared_ptr<juce::AudioProcessorValueTreeState> state,
                               const juce::String& id)
    : GuiComponent(state, id, {}), background(Globals::getSVG(BinaryData::temp_binary_data_17))
{
    const float halfTurn = juce::MathConstants<float>::pi;

    std::unique_ptr<juce::Drawable> uprightUnselected(Globals::getSVG(BinaryData::temp_binary_data_20));
    // The copy has to be taken while this pointer still owns the drawable, because release() below
    // leaves it null.
    auto upsideDownUnselected = uprightUnselected->createCopy();
    std::unique_ptr<juce::Drawable> endfireUnselected(Globals::getSVG(BinaryData::temp_binary_data_18));
    // Turned before the button exists: SVGButton reads the transform once, in its constructor, and
    // a later turn would be lost at the next resize.
    rotateSVG(*upsideDownUnselected, halfTurn);

    std::unique_ptr<juce::Drawable> uprightSelected(Globals::getSVG(BinaryData::temp_binary_data_21));
    auto upsideDownSelected = uprightSelected->createCopy();
    std::unique_ptr<juce::Drawable> endfireSelected(Globals::getSVG(BinaryData::temp_binary_data_19));
    rotateSVG(*upsideDownSelected, halfTurn);

    // Ownership of both images passes to the button here.
    uprightButton = std::make_unique<SVGButtonParameterState>(
        0.0f, state, id, juce::String(), uprightSelected.release(), uprightUnselected.release());
    upsideDownButton = std::make_unique<SVGButtonParameterState>(
        1.0f, state, id, juce::String(), upsideDownSelected.release(), upsideDownUnselected.release());
    endfireButton = std::make_unique<SVGButtonParameterState>(
        2.0f, state, id, juce::String(), endfireSelected.release(), endfireUnselected.release());

    // Added first so that it lies behind the buttons.
    addAndMakeVisible(*background);
    addAndMakeVisible(*uprightButton);
    addAndMakeVisible(*upsideDownButton);
    addAndMakeVisible(*endfireButton);
}

void MicOrientation::rotateSVG(juce::Drawable& drawable, float angle)
{
    // The centre of the shapes' bounds, so that a half turn maps the bounds onto themselves and the
    // button's fit places the turned artwork exactly where the upright one would be.
    const auto centre = drawable.getDrawableBounds().getCentre();
    // Appending the rotation keeps an earlier transform and applies it first.
    drawable.setTransform(
        drawable.getTransform().followedBy(juce::AffineTransform::rotation(angle, centre.x, centre.y)));
}

void MicOrientation::on_resized()
{
    fitDrawable(*background, getLocalBounds());
    uprightButton->setBounds(0, 18, 45, 40);
    upsideDownButton->setBounds(85, 18, 45, 40);
    endfireButton->setBounds(170, 18, 45, 40);
}
