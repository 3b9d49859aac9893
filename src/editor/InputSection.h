#pragma once

#include "MeterSection.h"

// The input meters: one bar per capsule, each level bar in its capsule's colour.
class InputSection : public kalto::MeterSection
{
public:
    // Enables the processor's input meters.
    InputSection(ZedUdurudavorAudioProcessor& processor,
                 std::shared_ptr<juce::AudioProcessorValueTreeState> state);

    void on_resized() override;

private:
    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InputSection)
};
