/*
 * Checks which analytics events a processor sends from construction to destruction and which
 * parameters they carry. Each test sets up the recording destination before it constructs a
 * processor, so that the startup event is caught, and then compares what takeEvents() hands over.
 * Where the shutdown event matters, an inner scope destroys the processor before the events are
 * taken.
 */
#include "processor/ZedUdurudavorAudioProcessor.h"
#include "support/RecordingAnalyticsDestination.h"

#include <gtest/gtest.h>

namespace
{
std::vector<juce::String> namesOf(const std::vector<RecordingAnalyticsDestination::Event>& events)
{
    std::vector<juce::String> names;
    for (const auto& e : events)
        names.push_back(e.name);
    return names;
}
} // namespace

TEST(AnalyticsEvents, LifecycleEventsInOrder)
{
    ScopedRecordingDestination recorder;
    {
        ZedUdurudavorAudioProcessor p;
        p.prepareToPlay(44100.0, 512);
        p.prepareToPlay(48000.0, 1024);
        delete p.createEditor();
        delete p.createEditor();
    }

    const auto events = recorder->takeEvents();
    EXPECT_EQ(namesOf(events), (std::vector<juce::String>{"startup", "prepareToPlay", "prepareToPlay",
                                                          "screenview", "screenview", "shutdown"}));
    // Stops the test here if events are missing, since the lines below index up to events[2].
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1].parameters.getAllKeys(), juce::StringArray({"sampleRate", "bufferSize"}));
    EXPECT_EQ(events[1].parameters["sampleRate"], "44100");
    EXPECT_EQ(events[1].parameters["bufferSize"], "512");
    EXPECT_EQ(events[2].parameters["sampleRate"], "48000");
    EXPECT_EQ(events[2].parameters["bufferSize"], "1024");
}

TEST(AnalyticsEvents, SampleRateTexts)
{
    ScopedRecordingDestination recorder;
    ZedUdurudavorAudioProcessor p;
    // The texts carry six significant digits: 22050.5 fits unchanged, while 44123.456 becomes
    // 44123.5.
    const std::pair<double, const char*> cases[] = {
        {44100.0, "44100"}, {48000.0, "48000"},   {88200.0, "88200"},
        {96000.0, "96000"}, {22050.5, "22050.5"}, {44123.456, "44123.5"},
    };
    for (auto [rate, text] : cases)
        p.prepareToPlay(rate, 256);

    auto events = recorder->takeEvents();
    // The processor is still alive, so no shutdown event follows; with startup removed, events[i]
    // belongs to cases[i].
    events.erase(events.begin()); // startup
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].parameters["sampleRate"], cases[i].second);
}

TEST(AnalyticsEvents, DisabledProcessorLogsNothing)
{
    ScopedRecordingDestination recorder;
    {
        // The scope also covers destruction, so a shutdown event would be noticed as well.
        ZedUdurudavorAudioProcessor p{ZedUdurudavorAudioProcessor::Analytics::disabled};
        p.prepareToPlay(48000.0, 512);
        delete p.createEditor();
    }
    EXPECT_TRUE(recorder->takeEvents().empty());
}
