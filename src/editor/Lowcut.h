/*
 * Adds only a constructor to the on/off section, which supplies the switch's behaviour.
 */
#pragma once

#include "OnOffSection.h"

// The low-cut switch.
class Lowcut : public kalto::OnOffSection
{
public:
    Lowcut(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Lowcut)
};
