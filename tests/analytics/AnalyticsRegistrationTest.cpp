/*
 * Checks that the processors of one process share a single analytics destination, and that a
 * processor with analytics disabled adds none. The first test points the destination at a loopback
 * server, builds and destroys overlapping processors, and counts the event lines that arrive. The
 * hub and the settings override belong to the whole process, so each test empties the hub first,
 * and the test that overrides the settings puts the old ones back.
 */
#include "AnalyticsTestSupport.h"
#include "LoopbackHttpServer.h"
#include "analytics/AnalyticsRegistration.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// One request may carry several events, one per line, so the lines of all requests are gathered
// into one list whatever the batching was.
juce::StringArray allLines(const LoopbackHttpServer& server)
{
    juce::StringArray lines;
    for (const auto& request : server.getRequests())
        lines.addTokens(request.body, "\n", "");
    return lines;
}

// Succeeds as soon as at least this many lines have arrived, so the caller still has to check for
// surplus ones. It gives up after about three seconds of sleeping.
bool waitForLines(const LoopbackHttpServer& server, int count)
{
    for (int waited = 0; waited < 3000; waited += 10)
    {
        if (allLines(server).size() >= count)
            return true;
        juce::Thread::sleep(10);
    }
    return false;
}

// Starts from a hub without destinations, as after the framework's start-up.
juce::Analytics& emptiedHub()
{
    auto* hub = juce::Analytics::getInstance();
    hub->getDestinations().clear();
    return *hub;
}
} // namespace

TEST(AnalyticsRegistration, OneDestinationServesEveryProcessorOfTheProcess)
{
    TemporaryFolder temp;
    LoopbackHttpServer server;
    auto& hub = emptiedHub();
    // This has to come before the first processor, whose construction registers the destination
    // with the settings then in force.
    const auto previous =
        kalto::AnalyticsRegistration::overrideSettings(testSettings(server.getUrl(), temp.folder));

    {
        ZedUdurudavorAudioProcessor first;
        {
            // The second processor comes and goes while the first is alive, and the third is made
            // after that, so neither an overlap nor a destruction may add or remove a destination.
            ZedUdurudavorAudioProcessor second;
            second.prepareToPlay(48000.0, 512);
        }
        ZedUdurudavorAudioProcessor third;
        EXPECT_EQ(hub.getDestinations().size(), 1);
    }
    EXPECT_EQ(hub.getDestinations().size(), 1) << "destroying processors removes no destination";

    // Three starts, three stops and one prepareToPlay make seven events.
    ASSERT_TRUE(waitForLines(server, 7));
    const auto start = juce::Time::getMillisecondCounter();
    hub.getDestinations().clear(); // as the framework's shutdown does
    const auto shutdownMs = juce::Time::getMillisecondCounter() - start;
    kalto::AnalyticsRegistration::overrideSettings(previous);
    std::cout << "analytics shutdown after three processors: " << shutdownMs << " ms\n";

    std::map<juce::String, int> actions;
    const auto lines = allLines(server);
    const auto clientId = temp.folder.getChildFile("Taveln/analytics_cookie.txt").loadFileAsString();
    ASSERT_EQ(clientId.length(), 32);
    for (const auto& line : lines)
    {
        // Takes the text between "&ea=" and the next "&", so "&ea=appStarted&cid=" counts one
        // "appStarted".
        ++actions[line.fromFirstOccurrenceOf("&ea=", false, false).upToFirstOccurrenceOf("&", false, false)];
        EXPECT_TRUE(line.contains("&cid=" + clientId + "&")) << line;
    }
    EXPECT_EQ(lines.size(), 7) << "every event is sent once";
    EXPECT_EQ(actions["appStarted"], 3);
    EXPECT_EQ(actions["appStopped"], 3);
    EXPECT_EQ(actions["prepareToPlay"], 1);
    // The closing "&" makes sure that 48000 is the whole value and not the start of a longer
    // number.
    EXPECT_TRUE(lines.joinIntoString("\n").contains("&ea=prepareToPlay&cd3=512&cd4=48000&"));
}

// No settings are overridden here, since a disabled processor must not reach the registration,
// even when it is prepared.
TEST(AnalyticsRegistration, AProcessorWithoutAnalyticsRegistersNothing)
{
    auto& hub = emptiedHub();
    {
        ZedUdurudavorAudioProcessor processor(ZedUdurudavorAudioProcessor::Analytics::disabled);
        processor.prepareToPlay(44100.0, 256);
    }
    EXPECT_EQ(hub.getDestinations().size(), 0);
}
