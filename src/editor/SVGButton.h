#pragma once

#include "GuiComponent.h"

// A button drawn from two pieces of artwork, one for the selected and one for the unselected
// state. The images are fitted into the button and never take clicks themselves.
class SVGButton : public GuiComponent
{
public:
    // Takes ownership of the images; either may be null.
    SVGButton(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId,
              const juce::String& name, juce::Drawable* selectedImage, juce::Drawable* unselectedImage);
    ~SVGButton() override;

    // Fits both images into the button.
    void on_resized() override;

    bool isSelected() const noexcept { return selected; }
    juce::Drawable* getSelectedImage() const noexcept { return selectedImage.get(); }
    juce::Drawable* getUnselectedImage() const noexcept { return unselectedImage.get(); }

protected:
    std::unique_ptr<juce::Drawable> selectedImage;
    std::unique_ptr<juce::Drawable> unselectedImage;
    bool selected = false;

private:
    // The transforms the images came with (a turn, for the upside-down artwork). Each fit is
    // applied after these, so a turn survives any number of resizes and fits never pile up.
    juce::AffineTransform selectedBaseTransform, unselectedBaseTransform;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SVGButton)
};
