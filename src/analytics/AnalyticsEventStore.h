#pragma once

#include <juce_analytics/juce_analytics.h>

#include <deque>

namespace kalto
{
// The XML file that keeps the events a destination could not deliver before the process ended,
// until the next destination starts and takes them back.
class AnalyticsEventStore
{
public:
    using Event = juce::AnalyticsDestination::AnalyticsEvent;

    static constexpr const char* fileName = "analytics_events.xml";

    // Thread that tears the destination down: appends the events after those already in the file
    // (a file that is missing, unreadable or has another root is started afresh) and replaces the
    // file through a temporary one. Failures are silent and leave the old file as it was.
    static void save(const juce::File& file, const std::deque<Event>& events);

    // Dispatcher thread, as it starts: appends the stored events to `events` in their order and
    // deletes the file. A file that is missing, not XML or has a root other than "events" is left
    // alone and gives nothing.
    static void restore(const juce::File& file, std::deque<Event>& events);
};
} // namespace kalto
