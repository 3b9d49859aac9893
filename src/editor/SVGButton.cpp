/*
 * Owns two optional images and stacks them in the button; which of them is visible is left to
 * derived classes. The constructor saves each image's initial transform, and each resize starts
 * from that saved transform again.
 */
#include "SVGButton.h"

SVGButton::SVGButton(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& id,
                     const juce::String& name, juce::Drawable* selected_, juce::Drawable* unselected_)
    : GuiComponent(std::move(state), id, name), selectedImage(selected_), unselectedImage(unselected_)
{
    for (auto* image : {selectedImage.get(), unselectedImage.get()})
    {
        if (image == nullptr)
            continue;
        addAndMakeVisible(*image);
        // Lets clicks on the artwork reach the button, whose mouse handlers would otherwise be
        // bypassed.
        image->setInterceptsMouseClicks(false, false);
    }

    if (selectedImage != nullptr)
        selectedBaseTransform = selectedImage->getTransform();
    if (unselectedImage != nullptr)
        unselectedBaseTransform = unselectedImage->getTransform();
}

SVGButton::~SVGButton()
{
    unselectedImage.reset();
    selectedImage.reset();
}

void SVGButton::on_resized()
{
    const auto area = getLocalBounds().toFloat();
    // Artwork larger than the button is shrunk in proportion, while smaller artwork keeps its size
    // and is centred: a 90 x 34 image in a 45 x 17 button is halved.
    const auto placement = juce::RectanglePlacement(juce::RectanglePlacement::centred |
                                                    juce::RectanglePlacement::onlyReduceInSize);

    // The bounds used for the fit leave out the image's own transform, so a base turn must map
    // them onto themselves.
    const std::pair<juce::Drawable*, juce::AffineTransform> images[] = {
        {selectedImage.get(), selectedBaseTransform}, {unselectedImage.get(), unselectedBaseTransform}};
    for (const auto& [image, base] : images)
        if (image != nullptr)
            image->setTransform(
                base.followedBy(placement.getTransformToFit(image->getDrawableBounds(), area)));
}
