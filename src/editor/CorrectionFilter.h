/*
 * Adds only a constructor to the on/off section, so the switch's behaviour is the base class's.
 */
#pragma once

#include "OnOffSection.h"

// The capsule-correction switch.
class CorrectionFilter : public kalto::OnOffSection
{
public:
    CorrectionFilter(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorrectionFilter)
};
