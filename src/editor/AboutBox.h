#pragma once

#include "ButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A dark veil over the whole window with a light panel that names the product, its version and the
// maker, and a button that shows the licence agreement. A click outside the panel closes it.
class AboutBox : public juce::Component
{
public:
    AboutBox();
    ~AboutBox() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

    // The button that shows the licence document; the main window listens to it.
    juce::TextButton& getEulaButton() noexcept { return eulaButton; }
    juce::Rectangle<int> getPanel() const noexcept { return panel; }

    // The lines in the panel: product, version, and the company with its website and e-mail address.
    static juce::String getInformationText();

private:
    juce::Rectangle<int> panel;
    juce::TextButton eulaButton;
    std::unique_ptr<ButtonLookAndFeel> buttonLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutBox)
};
