#pragma once

#include "AboutBox.h"
#include "CorrectionFilter.h"
#include "DocumentOpener.h"
#include "GuiComponent.h"
#include "InputSection.h"
#include "Lowcut.h"
#include "MicOrientation.h"
#include "OutputFormatSection.h"
#include "OutputSection.h"
#include "Rotation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class ZedUdurudavorAudioProcessor;

// Everything visible in the editor: the background, the logo mark and wordmark that open the about
// box, the sections at fixed pixel positions and the about box on top. Drives the meters from a
// 33 ms timer.
class MainWindow : public GuiComponent, public juce::Timer, public juce::Button::Listener
{
public:
    MainWindow(ZedUdurudavorAudioProcessor& processor,
               std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId,
               const juce::String& name);
    ~MainWindow() override;

    void timerCallback() override;
    // The about box's licence button writes the licence document and opens it.
    void buttonClicked(juce::Button* button) override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void on_resized() override;

    // Replaces the program that opens the licence document.
    void setDocumentOpener(std::unique_ptr<kalto::DocumentOpener> opener);

    // Writes the licence agreement, with CR LF line ends, to the per-user temporary
    // folder, replacing any earlier copy. Returns the file, or an empty File if it could not be written.
    static juce::File writeLicenceDocument();

    AboutBox& getAboutBox() noexcept { return aboutBox; }
    InputSection& getInputSection() noexcept { return *inputSection; }
    OutputSection& getOutputSection() noexcept { return *outputSection; }
    MicOrientation& getMicOrientation() noexcept { return *micOrientation; }
    CorrectionFilter& getCorrectionFilter() noexcept { return *correctionFilter; }
    Lowcut& getLowcut() noexcept { return *lowcut; }
    OutputFormatSection& getOutputFormatSection() noexcept { return *outputFormatSection; }
    Rotation& getRotation() noexcept { return *rotation; }

    static constexpr int width = 800;
    static constexpr int height = 480;

private:
    juce::Image backgroundImage;
    std::unique_ptr<juce::Drawable> logoMark;
    std::unique_ptr<juce::Drawable> wordmark;
    std::unique_ptr<InputSection> inputSection;
    std::unique_ptr<OutputSection> outputSection;
    std::unique_ptr<MicOrientation> micOrientation;
    std::unique_ptr<CorrectionFilter> correctionFilter;
    std::unique_ptr<Lowcut> lowcut;
    std::unique_ptr<OutputFormatSection> outputFormatSection;
    std::unique_ptr<Rotation> rotation;
    // Last, so that it is destroyed first, as the topmost child.
    AboutBox aboutBox;
    juce::Rectangle<int> logoArea;
    juce::Rectangle<int> wordmarkArea;
    std::unique_ptr<kalto::DocumentOpener> documentOpener = std::make_unique<kalto::DocumentOpener>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
};
