#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace kalto
{
// What the AAX host layer makes of the processor: it crosses its stem formats for input and output,
// keeps the pairs that the host supports and the processor's layout rule accepts, and registers one
// configuration per pair with a real-time and an offline plug-in id. The SDK itself is not
// available on this platform; this layer reproduces the part of it that depends on our values, on
// the message thread where the host describes the plug-in.
class AaxHostLayer
{
public:
    struct StemFormat
    {
        const char* name;
        int index; // the host layer's own numbering, which the plug-in ids are derived from
        juce::AudioChannelSet channels;
    };

    struct Configuration
    {
        StemFormat input;
        StemFormat output;
        juce::uint32 realtimePluginId;
        juce::uint32 offlinePluginId;
    };

    // The stem formats in the host layer's order.
    static const std::vector<StemFormat>& getStemFormats();

    // The configurations offered to the host, in registration order.
    static std::vector<Configuration>
    describeConfigurations(juce::AudioProcessor& processor,
                           const std::function<bool(const StemFormat&)>& hostSupports = {});

    // The names given to the host: the plug-in name, then the description, duplicates dropped.
    static juce::StringArray getPluginNames(const juce::String& name, const juce::String& description);

    // A four-character code, read as a big-endian 32-bit number, as text.
    static juce::String toFourCharCode(juce::uint32 code);

    static constexpr juce::uint32 realtimeIdBase = 0x6a636161; // "jcaa"
    static constexpr juce::uint32 offlineIdBase = 0x6a796161;  // "jyaa"
    static constexpr juce::uint32 soundFieldCategory = 0x200;
};
} // namespace kalto
