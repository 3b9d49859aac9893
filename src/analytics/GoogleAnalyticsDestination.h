#pragma once

#include <juce_analytics/juce_analytics.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

// Posts the plug-in's usage events to the analytics service in batches of up to 20 hits, one per
// line, from its own thread "GoogleAnalyticsThread"; retries with a doubling period while the
// service cannot be reached and, when torn down, keeps what was not delivered for the next run.
class GoogleAnalyticsDestination : public juce::ThreadedAnalyticsDestination
{
public:
    // Everything the destination takes from the build and the running system, so that tests can
    // point it at a loopback server and a temporary folder.
    struct Settings
    {
        // Scheme and host (and port) of the collection service; hits go to its path "/batch".
        // Empty: nothing is sent and nothing is written, neither the id file nor the event store.
        juce::String serviceUrl;
        juce::String trackingId;
        // The per-user application-data folder; the maker's folder is made inside it.
        juce::File applicationDataFolder;

        std::function<juce::Rectangle<int>()> screenBounds; // called once, at construction
        std::function<juce::String()> userLanguage;         // called for every hit
        std::function<juce::String()> hostDescription;      // called for every hit
        std::function<juce::String()> operatingSystem;      // called for every hit

        // Real waits are the nominal periods times this factor; tests shorten them.
        double waitScale = 1.0;
        // dispatcher thread: told the nominal batch period after every post.
        std::function<void(int)> onPeriodChanged;
    };

    // The settings of this build: KALTO_ANALYTICS_URL, KALTO_ANALYTICS_TRACKING_ID, the user's
    // application-data folder and the platform's answers.
    static Settings buildSettings();

    static constexpr int maximumBatchSize = 20;
    static constexpr int basePeriodMs = 1000;
    // Back-off stops doubling here, far below where the period would overflow.
    static constexpr int maximumPeriodMs = 60 * 60 * 1000;

    // message thread
    explicit GoogleAnalyticsDestination(Settings settings = buildSettings());
    // message thread: waits one base period for a last post, then stops the thread and stores what
    // is left.
    ~GoogleAnalyticsDestination() override;

    int getMaximumBatchSize() override { return maximumBatchSize; }
    // dispatcher thread
    bool logBatchedEvents(const juce::Array<AnalyticsEvent>& events) override;
    // any thread: no post starts afterwards, and a post in progress is cancelled.
    void stopLoggingEvents() override;

    // The value escaping of a hit: UTF-8 bytes, letters, digits and "_-.~()" kept, every other
    // byte as "%" and two upper-case hex digits.
    static juce::String escape(const juce::String& value);

    // The batch period after a post: the base period after a delivery, else twice the current one,
    // up to the maximum.
    static int nextPeriodMs(int currentPeriodMs, bool delivered) noexcept;

    bool isConfigured() const noexcept { return endpoint.isNotEmpty(); }
    const juce::String& getClientId() const noexcept { return clientId; }

private:
    // thread that tears the destination down
    void saveUnloggedEvents(const std::deque<AnalyticsEvent>& events) override;
    // dispatcher thread
    void restoreUnloggedEvents(std::deque<AnalyticsEvent>& events) override;

    // dispatcher thread: the hit line of one event, or empty for an event the service is not told of.
    juce::String makeLine(const AnalyticsEvent& event) const;
    bool post(const juce::String& body);
    int scaled(int periodMs) const noexcept;

    const Settings settings;
    const juce::String endpoint;
    juce::Rectangle<int> screenBounds;
    juce::String clientId;
    int currentPeriodMs = basePeriodMs; // dispatcher thread only

    juce::CriticalSection requestLock; // guards stopRequested and activeRequest
    bool stopRequested = false;
    std::unique_ptr<juce::WebInputStream> activeRequest;

    juce::String trackingId;
    juce::File pendingEventsFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GoogleAnalyticsDestination)
};
