#pragma once

#include "MeterSection.h"

// The output meters: one grey bar per B-format channel, over a background whose channel labels
// follow the output format.
class OutputSection : public kalto::MeterSection
{
public:
    // Enables the processor's output meters.
    OutputSection(ZedUdurudavorAudioProcessor& processor,
                  std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId);

    // Shows the background of the current output format.
    void on_paramChanged() override;
    void on_resized() override;

    bool isShowingAmbixLabels() const { return ambixBackground->isVisible(); }

private:
    std::unique_ptr<juce::Drawable> fumaBackground;
    std::unique_ptr<juce::Drawable> ambixBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OutputSection)
};
