#pragma once

#include "analytics/GoogleAnalyticsDestination.h"
#include "convert/ScratchFolder.h"

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TemporaryFolder
{
    // Named and created in one step, so test processes running side by side never share one.
    ScratchFolder scratch;
    const juce::File folder = scratch.get();
};

inline juce::AnalyticsDestination::AnalyticsEvent
makeEvent(const juce::String& name, const juce::StringPairArray& parameters = {}, juce::uint32 timestamp = 0)
{
    return {name, 0, timestamp, parameters, {}, {}};
}

inline juce::StringPairArray prepareParameters(const juce::String& sampleRate, const juce::String& bufferSize)
{
    juce::StringPairArray parameters;
    parameters.set("sampleRate", sampleRate);
    parameters.set("bufferSize", bufferSize);
    return parameters;
}

// A destination posting to `serviceUrl`, keeping its files in `folder`, on a known system, with
// every wait a tenth of its nominal length.
inline GoogleAnalyticsDestination::Settings testSettings(const juce::String& serviceUrl,
                                                         const juce::File& folder)
{
    GoogleAnalyticsDestination::Settings settings;
    settings.serviceUrl = serviceUrl;
    settings.trackingId = "UA-123456789-1";
    settings.applicationDataFolder = folder;
    settings.screenBounds = [] { return juce::Rectangle<int>(0, 0, 1440, 900); };
    settings.userLanguage = [] { return juce::String("en-us"); };
    settings.hostDescription = [] { return juce::String("ProTools"); };
    settings.operatingSystem = [] { return juce::String("Linux 6.1.0"); };
    settings.waitScale = 0.1;
    return settings;
}

inline juce::File pendingEventsFileIn(const juce::File& folder)
{
    return folder.getChildFile("Taveln/KALTO A-B Format Converter/analytics_events.xml");
}
