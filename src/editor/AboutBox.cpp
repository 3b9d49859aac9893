#include "AboutBox.h"

#include "Globals.h"

namespace
{
const juce::Colour panelColour{0xffe8e8e8};
const juce::Colour inkColour{0xff38393a};
constexpr int textAreaHeight = 207;
} // namespace

AboutBox::AboutBox() : buttonLookAndFeel(std::make_unique<ButtonLookAndFeel>())
{
    eulaButton.setLookAndFeel(buttonLookAndFeel.get());
    eulaButton.setButtonText("Show EULA");
    addAndMakeVisible(eulaButton);
}

AboutBox::~AboutBox()
{
    // The button must not outlive its look and feel while still pointing at it.
    eulaButton.setLookAndFeel(nullptr);
    buttonLookAndFeel.reset();
}

juce::String AboutBox::getInformationText()
{
    return juce::String(JucePlugin_Name) + "\n" + "Version " + JucePlugin_VersionString + "\n" +
           KALTO_COMPANY_NAME + "\n" + KALTO_COMPANY_WEBSITE + "\n" + KALTO_COMPANY_EMAIL;
}

void AboutBox::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int mx = (int)((float)w * 0.25f);
    const int my = (int)((float)h * 0.25f);
    panel = {mx, my, juce::jmax(0, w - 2 * mx), juce::jmax(0, h - 2 * my)};
    eulaButton.setBounds(w / 2 - 35, 305, 70, 30);
}

void AboutBox::paint(juce::Graphics& g)
{
    // The opacity applies to the current colour, so the colour is set first.
    g.setColour(juce::Colours::black);
    g.setOpacity(0.5f);
    g.fillRect(getLocalBounds());
    g.setOpacity(1.0f);

    g.setColour(panelColour);
    g.fillRect(panel);
    g.setColour(inkColour);
    g.drawRect(panel, 1);

    g.setFont(Globals::tavelnbk.withHeight(juce::jlimit(0.1f, 10000.0f, (float)panel.getHeight() * 0.055f)));
    // Each line break starts a new centred line; the limit of one line applies within each.
    g.drawFittedText(getInformationText(), panel.withHeight(textAreaHeight), juce::Justification::centred, 1);
}

void AboutBox::mouseDown(const juce::MouseEvent& e)
{
    if (!panel.contains(e.getPosition()))
        setVisible(false);
}
