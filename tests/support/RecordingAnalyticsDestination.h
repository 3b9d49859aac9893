#pragma once

#include <juce_analytics/juce_analytics.h>

#include <mutex>
#include <vector>

// An analytics destination that keeps the events it is handed, for tests of what the processor logs.
class RecordingAnalyticsDestination : public juce::AnalyticsDestination
{
public:
    struct Event
    {
        juce::String name;
        juce::StringPairArray parameters;
    };

    // any thread
    void logEvent(const AnalyticsEvent& event) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back({event.name, event.parameters});
    }

    std::vector<Event> takeEvents()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(events, {});
    }

private:
    std::mutex mutex;
    std::vector<Event> events;
};

// Adds a recording destination to the process's hub for the lifetime of a test and removes it again.
class ScopedRecordingDestination
{
public:
    ScopedRecordingDestination() : destination(new RecordingAnalyticsDestination())
    {
        juce::Analytics::getInstance()->addDestination(destination);
    }

    ~ScopedRecordingDestination()
    {
        auto& destinations = juce::Analytics::getInstance()->getDestinations();
        destinations.removeObject(destination);
    }

    RecordingAnalyticsDestination& operator*() const { return *destination; }
    RecordingAnalyticsDestination* operator->() const { return destination; }

private:
    RecordingAnalyticsDestination* destination;
};
