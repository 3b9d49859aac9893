#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
// Registers list and on/off parameters in a parameter tree, while the processor is constructed.
struct Utilities
{
    static void createAndAddListParameter(AudioProcessorValueTreeState& tree, const String& id,
                                          const String& name, const StringArray& choices, int defaultIndex);

    static void createAndAddOnOffParameter(AudioProcessorValueTreeState& tree, const String& id,
                                           const String& name, bool defaultOn);
};
} // namespace juce
