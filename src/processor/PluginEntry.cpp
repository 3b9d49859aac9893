#include "ZedUdurudavorAudioProcessor.h"

// The format wrappers create one processor per plug-in instance through this entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZedUdurudavorAudioProcessor();
}
