#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
// Registers list and on/off parameters in a parameter tree.
struct Utilities
{
    // message thread (processor construction)
    static void createAndAddListParameter(AudioProcessorValueTreeState& tree, const String& id,
                                          const String& name, const StringArray& choices, int defaultIndex);

    // message thread (processor construction)
    static void createAndAddOnOffParameter(AudioProcessorValueTreeState& tree, const String& id,
                                           const String& name, bool defaultOn);
};
} // namespace juce
