/*
 * Checks the channel layouts the processor accepts, its default buses, the configurations the AAX
 * layer derives from it and the build's identity values. The layout rule is asked directly through
 * checkBusesLayoutSupported. The AAX tests hand the same kind of processor to
 * describeConfigurations and compare the list it returns entry by entry, so the order of that list
 * matters as well as its content. No audio runs here and nothing needs to be prepared first.
 */
#include "processor/AaxHostLayer.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Builds one bus per direction. A disabled set still adds its bus, so the disabled rows test the
// rule on the set itself and not on a missing bus.
juce::AudioProcessor::BusesLayout layoutOf(const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    return layout;
}
} // namespace

TEST(Layouts, RuleAcceptsTheFourSetsWithEqualOutput)
{
    ZedUdurudavorAudioProcessor p{ZedUdurudavorAudioProcessor::Analytics::disabled};
    struct Case
    {
        const char* what;
        Set in, out;
        bool accepted;
    };
    // An equal channel count is not enough. Quad and first-order ambisonic both have four
    // channels, yet pairing them is refused, and so is a four-channel set with an LFE even when
    // input and output match.
    const Case cases[] = {
        {"discrete", Set::discreteChannels(4), Set::discreteChannels(4), true},
        {"LCRS", Set::createLCRS(), Set::createLCRS(), true},
        {"quad", Set::quadraphonic(), Set::quadraphonic(), true},
        {"ambisonic", Set::ambisonic(1), Set::ambisonic(1), true},
        {"quad to ambisonic", Set::quadraphonic(), Set::ambisonic(1), false},
        {"LCRS to discrete", Set::createLCRS(), Set::discreteChannels(4), false},
        {"disabled input", Set::disabled(), Set::ambisonic(1), false},
        {"disabled output", Set::ambisonic(1), Set::disabled(), false},
        {"stereo", Set::stereo(), Set::stereo(), false},
        {"L C R LFE", Set::channelSetWithChannels({Set::left, Set::centre, Set::right, Set::LFE}),
         Set::channelSetWithChannels({Set::left, Set::centre, Set::right, Set::LFE}), false},
        {"5.0", Set::create5point0(), Set::create5point0(), false},
        {"second order", Set::ambisonic(2), Set::ambisonic(2), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.checkBusesLayoutSupported(layoutOf(c.in, c.out)), c.accepted) << c.what;
}

TEST(Layouts, BusesAreFirstOrderAmbisonicByDefault)
{
    ZedUdurudavorAudioProcessor p{ZedUdurudavorAudioProcessor::Analytics::disabled};
    ASSERT_EQ(p.getBusCount(true), 1);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getBus(true, 0)->getCurrentLayout(), Set::ambisonic(1));
    EXPECT_EQ(p.getBus(false, 0)->getCurrentLayout(), Set::ambisonic(1));
    EXPECT_FALSE(p.canAddBus(true));
    EXPECT_FALSE(p.canRemoveBus(false));
}

TEST(Layouts, AaxHostLayerOffersThreeConfigurationsWithTheirIds)
{
    ZedUdurudavorAudioProcessor p{ZedUdurudavorAudioProcessor::Analytics::disabled};
    const auto configurations = kalto::AaxHostLayer::describeConfigurations(p);

    struct Expected
    {
        Set set;
        int index;
        const char* realtime;
        const char* offline;
    };
    // In each row the realtime and offline ids differ only in their second letter. The last two
    // letters follow the index counted from 'a': 4 gives 'e', 5 gives 'f' and 16 gives 'q'.
    const Expected expected[] = {
        {Set::createLCRS(), 4, "jcee", "jyee"},
        {Set::quadraphonic(), 5, "jcff", "jyff"},
        {Set::ambisonic(1), 16, "jcqq", "jyqq"},
    };

    // Fatal on purpose, because the loop below indexes three entries.
    ASSERT_EQ(configurations.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(configurations[i].input.channels, expected[i].set);
        EXPECT_EQ(configurations[i].output.channels, expected[i].set);
        EXPECT_EQ(configurations[i].input.index, expected[i].index);
        EXPECT_EQ(kalto::AaxHostLayer::toFourCharCode(configurations[i].realtimePluginId),
                  expected[i].realtime);
        EXPECT_EQ(kalto::AaxHostLayer::toFourCharCode(configurations[i].offlinePluginId),
                  expected[i].offline);
    }

    // A host without quad support gets the other two.
    const auto withoutQuad = kalto::AaxHostLayer::describeConfigurations(
        p, [](const kalto::AaxHostLayer::StemFormat& f) { return f.channels != Set::quadraphonic(); });
    EXPECT_EQ(withoutQuad.size(), 2u);

    EXPECT_EQ(kalto::AaxHostLayer::getPluginNames(p.getName(), JucePlugin_Desc),
              juce::StringArray({"KALTO A-B Format Converter",
                                 "Converts the Output of the Kalto VR mic to Ambisonics B-Format"}));
    // When the name and the description are the same text, the list holds it once.
    EXPECT_EQ(kalto::AaxHostLayer::getPluginNames("Same", "Same").size(), 1);
}

TEST(Layouts, IdentityValues)
{
    EXPECT_STREQ(JucePlugin_Name, "KALTO A-B Format Converter");
    EXPECT_STREQ(JucePlugin_Manufacturer, "Taveln");
    // The version code packs one byte per part: 1.2.2 becomes 0x01, 0x02, 0x02, which is 0x10202.
    EXPECT_EQ(JucePlugin_VersionCode, 0x10202);
    EXPECT_STREQ(JucePlugin_VersionString, "1.2.2");
    EXPECT_EQ(kalto::AaxHostLayer::toFourCharCode(JucePlugin_ManufacturerCode), "Tavl");
    EXPECT_EQ(kalto::AaxHostLayer::toFourCharCode(JucePlugin_PluginCode), "DodI");
}
