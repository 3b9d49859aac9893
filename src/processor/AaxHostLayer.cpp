/*
 * Works out which pairs of input and output formats a plug-in can offer and gives each pair its
 * own ids. A fixed table of formats is crossed with itself, filtered by the host's answer and then
 * by the processor's, and each surviving pair gets a realtime and an offline id computed from the
 * two table indices. Two small helpers prepare names and turn ids into text.
 */
#include "AaxHostLayer.h"

namespace kalto
{
const std::vector<AaxHostLayer::StemFormat>& AaxHostLayer::getStemFormats()
{
    using Set = juce::AudioChannelSet;
    // The second field goes into the ids, so renumbering an entry changes the ids of every pair
    // that uses it. Built on the first call and kept, which makes the returned reference lasting.
    static const std::vector<StemFormat> formats{
        {"Mono", 1, Set::mono()},
        {"Stereo", 2, Set::stereo()},
        {"LCR", 3, Set::createLCR()},
        {"LCRS", 4, Set::createLCRS()},
        {"Quad", 5, Set::quadraphonic()},
        {"5.0", 6, Set::create5point0()},
        {"5.1", 7, Set::create5point1()},
        {"6.0", 8, Set::create6point0()},
        {"6.1", 9, Set::create6point1()},
        {"7.0 SDDS", 10, Set::create7point0SDDS()},
        {"7.1 SDDS", 11, Set::create7point1SDDS()},
        {"7.0 DTS", 12, Set::create7point0()},
        {"7.1 DTS", 13, Set::create7point1()},
        {"7.0.2", 14, Set::create7point0point2()},
        {"7.1.2", 15, Set::create7point1point2()},
        {"Ambisonics first order", 16, Set::ambisonic(1)},
        {"Ambisonics second order", 17, Set::ambisonic(2)},
        {"Ambisonics third order", 18, Set::ambisonic(3)},
    };
    return formats;
}

std::vector<AaxHostLayer::Configuration>
AaxHostLayer::describeConfigurations(juce::AudioProcessor& processor,
                                     const std::function<bool(const StemFormat&)>& hostSupports)
{
    std::vector<Configuration> configurations;

    for (const auto& input : getStemFormats())
    {
        for (const auto& output : getStemFormats())
        {
            // With no callback given, the host is taken to support every format; otherwise both
            // sides must pass.
            if (hostSupports != nullptr && !(hostSupports(input) && hostSupports(output)))
                continue;

            // Each candidate has exactly one input bus and one output bus.
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(input.channels);
            layout.outputBuses.add(output.channels);

            if (!processor.checkBusesLayoutSupported(layout))
                continue;

            // Indices stay below 256, so no two pairs share an offset: Stereo in (2) and
            // first-order Ambisonics out (16) give 256 * 2 + 16 = 528.
            const auto offset = (juce::uint32)(256 * input.index + output.index);
            configurations.push_back({input, output, realtimeIdBase + offset, offlineIdBase + offset});
        }
    }

    return configurations;
}

juce::StringArray AaxHostLayer::getPluginNames(const juce::String& name, const juce::String& description)
{
    juce::StringArray names{name, description};
    // Equal texts collapse into one name; the comparison is case-sensitive, so names that differ
    // only in case both stay.
    names.removeDuplicates(false);
    return names;
}

juce::String AaxHostLayer::toFourCharCode(juce::uint32 code)
{
    juce::String text;
    // Takes the highest byte first, so 0x41424344 becomes "ABCD".
    for (int shift = 24; shift >= 0; shift -= 8)
        text += (juce::juce_wchar)((code >> shift) & 0xff);
    return text;
}
} // namespace kalto
