/*
 * Posts analytics events in batches, one text line per event, from the dispatcher thread of the
 * threaded base class. The constructor gathers the user id, the event file and the screen size,
 * then starts that thread, which takes back stored events before it sends batches. Each batch's
 * outcome sets the wait before the next. The destructor allows time for a last post and then stops
 * the thread, which cancels an open request and saves the events still queued. The open request
 * and the stop flag are shared between threads under requestLock.
 */
#include "GoogleAnalyticsDestination.h"

#include "AnalyticsEventStore.h"
#include "AnalyticsPlatform.h"
#include "AnalyticsUserId.h"

#include <cmath>
#include <utility>
#include <vector>

#ifndef KALTO_ANALYTICS_URL
#define KALTO_ANALYTICS_URL ""
#endif
#ifndef KALTO_ANALYTICS_TRACKING_ID
#define KALTO_ANALYTICS_TRACKING_ID ""
#endif

namespace
{
// Mirrors the service's own default, which curl-based streams lack: a post that has not been
// answered after a minute has failed.
constexpr int requestTimeoutMs = 60 * 1000;
// Upper bound for the dispatcher to finish once stopped; a cancelled post ends well within it.
constexpr int threadStopTimeoutMs = 1000;

juce::String makeEndpoint(const juce::String& serviceUrl)
{
    // Kept empty rather than turned into a bare "/batch".
    if (serviceUrl.isEmpty())
        return {};
    return serviceUrl.trimCharactersAtEnd("/") + "/batch";
}
} // namespace

GoogleAnalyticsDestination::Settings GoogleAnalyticsDestination::buildSettings()
{
    Settings settings;
    settings.serviceUrl = KALTO_ANALYTICS_URL;
    settings.trackingId = KALTO_ANALYTICS_TRACKING_ID;
    settings.applicationDataFolder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    // These four are passed as functions, not results. The constructor calls this one once;
    // makeLine calls the other three for each line, on the thread that sends the batch.
    settings.screenBounds = kalto::AnalyticsPlatform::mainDisplayBounds;
    settings.userLanguage = kalto::AnalyticsPlatform::userLanguage;
    settings.hostDescription = kalto::AnalyticsPlatform::hostDescription;
    settings.operatingSystem = kalto::AnalyticsPlatform::operatingSystemDescription;
    return settings;
}

// The parameter has been moved from by the time endpoint is made, so endpoint reads the member.
// Members are initialised in declaration order, so settings must be declared before endpoint.
GoogleAnalyticsDestination::GoogleAnalyticsDestination(Settings settingsToUse)
    : ThreadedAnalyticsDestination("GoogleAnalyticsThread"), settings(std::move(settingsToUse)),
      endpoint(makeEndpoint(settings.serviceUrl))
{
    // An unconfigured build leaves no trace on disk.
    if (isConfigured() && settings.applicationDataFolder != juce::File())
    {
        // The user id lives in the maker's folder and is shared between products, while the
        // pending events go into this product's own subfolder.
        const auto makerFolder = settings.applicationDataFolder.getChildFile(JucePlugin_Manufacturer);
        const auto storeFolder = makerFolder.getChildFile(JucePlugin_Name);
        if (!storeFolder.isDirectory())
            storeFolder.createDirectory();
        pendingEventsFile = storeFolder.getChildFile(kalto::AnalyticsEventStore::fileName);
        clientId = kalto::AnalyticsUserId::readOrCreate(makerFolder);
    }

    // Asked once here because the display query belongs on the message thread, whereas makeLine
    // runs on the dispatcher.
    if (settings.screenBounds)
        screenBounds = settings.screenBounds();
    trackingId = settings.trackingId;

    // Must come last: the new thread may at once call the restore and batch methods, which use the
    // members set above.
    startAnalyticsThread(scaled(basePeriodMs));
}

GoogleAnalyticsDestination::~GoogleAnalyticsDestination()
{
    // One more chance for the dispatcher to post what is queued, such as the final "shutdown".
    // Without a service there is nothing to wait for.
    if (isConfigured())
        juce::Thread::sleep(scaled(basePeriodMs));

    // Stopped while this object is still whole. The thread calls this class's overrides and uses
    // its members, which are gone by the time the base destructor runs.
    stopAnalyticsThread(threadStopTimeoutMs);
}

int GoogleAnalyticsDestination::scaled(int periodMs) const noexcept
{
    // Never below 1 ms: a period of 1000 at a scale of 0.0001 rounds to 0 and becomes 1.
    return juce::jmax(1, (int)std::lround(periodMs * settings.waitScale));
}

int GoogleAnalyticsDestination::nextPeriodMs(int current, bool delivered) noexcept
{
    if (delivered)
        return basePeriodMs;
    // Doubles after each failure up to the maximum. Comparing with half of it keeps the doubled
    // value from passing it: were the maximum 1000, a period of 400 would go to 800 and then to
    // 1000.
    return current >= maximumPeriodMs / 2 ? maximumPeriodMs : 2 * current;
}

// Percent-encodes the UTF-8 bytes, so a space gives "%20" and "é" gives "%C3%A9". This also keeps
// an "&" or a line break inside a value from being taken for the end of a field or of a hit.
juce::String GoogleAnalyticsDestination::escape(const juce::String& value)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    for (auto* p = value.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, so that bytes from 128 up shift to an index of 8 to 15 instead of a negative
        // one.
        const auto byte = (unsigned char)*p;
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '_' || byte == '-' || byte == '.' ||
                          byte == '~' || byte == '(' || byte == ')';
        if (kept)
        {
            escaped += (char)byte;
        }
        else
        {
            escaped += '%';
            escaped += hexDigits[byte >> 4];
            escaped += hexDigits[byte & 15];
        }
    }
    return juce::String(escaped);
}

// An event name not listed here gives an empty text, which logBatchedEvents leaves out of the
// post.
juce::String GoogleAnalyticsDestination::makeLine(const AnalyticsEvent& event) const
{
    std::vector<std::pair<const char*, juce::String>> fields;

    if (event.name == "startup")
        fields = {{"t", "event"}, {"ec", "info"}, {"ea", "appStarted"}};
    else if (event.name == "shutdown")
        fields = {{"t", "event"}, {"ec", "info"}, {"ea", "appStopped"}};
    else if (event.name == "prepareToPlay")
        fields = {{"t", "event"},
                  {"ec", "info"},
                  {"ea", "prepareToPlay"},
                  {"cd3", event.parameters["bufferSize"]},
                  {"cd4", event.parameters["sampleRate"]}};
    else if (event.name == "screenview")
        fields = {{"t", "screenview"}, {"cd", "Plugin Window"}};
    else
        return {};

    // Calling an empty std::function throws, so a query left unset gives an empty field instead.
    const auto callOrEmpty = [](const std::function<juce::String()>& f) { return f ? f() : juce::String(); };

    // Common to all hits. A display of 1920 by 1080 reads as "1920x1080", no display as "0x0".
    fields.insert(fields.end(), {{"cid", clientId},
                                 {"an", JucePlugin_Name},
                                 {"av", JucePlugin_VersionString},
                                 {"sr", juce::String(screenBounds.getWidth()) + "x" +
                                            juce::String(screenBounds.getHeight())},
                                 {"ul", callOrEmpty(settings.userLanguage)},
                                 {"cd1", callOrEmpty(settings.hostDescription)},
                                 {"cd2", callOrEmpty(settings.operatingSystem)},
                                 {"ds", "app"},
                                 {"aip", "1"}});

    juce::String line = "v=1&tid=" + trackingId + "&";
    for (size_t i = 0; i < fields.size(); ++i)
        line << (i > 0 ? "&" : "") << fields[i].first << "=" << escape(fields[i].second);
    return line;
}

// Returning false makes the base class keep the events and offer them again later, so true must
// mean they are finished with.
bool GoogleAnalyticsDestination::logBatchedEvents(const juce::Array<AnalyticsEvent>& events)
{
    // Without a service the events are accepted and dropped.
    if (!isConfigured())
        return true;

    juce::StringArray lines;
    for (const auto& event : events)
        if (auto line = makeLine(event); line.isNotEmpty())
            lines.add(line);

    // A plain pointer lets connect run after the lock is released. The object stays alive
    // meanwhile, since activeRequest is replaced only by the next batch on this same thread.
    juce::WebInputStream* request = nullptr;
    {
        const juce::ScopedLock lock(requestLock);
        // Tested under the lock that guards the request's creation, so a stop is either seen here
        // or finds the request in activeRequest and cancels it.
        if (stopRequested)
            return false;

        activeRequest = std::make_unique<juce::WebInputStream>(
            juce::URL(endpoint).withPOSTData(lines.joinIntoString("\n")), true);
        activeRequest->withConnectionTimeout(requestTimeoutMs);
        request = activeRequest.get();
    }

    // Outside the lock, so that stopLoggingEvents can cancel it. Any HTTP response, whatever its
    // status, means the service has the hits.
    const bool delivered = request->connect(nullptr) && request->getStatusCode() > 0;

    currentPeriodMs = nextPeriodMs(currentPeriodMs, delivered);
    // currentPeriodMs stays unscaled and is scaled only on handing over; otherwise the scale would
    // be applied again with each failure.
    setBatchPeriod(scaled(currentPeriodMs));
    if (settings.onPeriodChanged)
        settings.onPeriodChanged(currentPeriodMs);
    return delivered;
}

void GoogleAnalyticsDestination::stopLoggingEvents()
{
    const juce::ScopedLock lock(requestLock);
    // Set even when no request is open, so that a batch about to start gives up and its events
    // stay queued for saving.
    stopRequested = true;
    if (activeRequest != nullptr)
        activeRequest->cancel();
}

void GoogleAnalyticsDestination::saveUnloggedEvents(const std::deque<AnalyticsEvent>& events)
{
    // The file stays unset without a service or a data folder, and then the queued events end with
    // the process.
    if (pendingEventsFile != juce::File())
        kalto::AnalyticsEventStore::save(pendingEventsFile, events);
}

void GoogleAnalyticsDestination::restoreUnloggedEvents(std::deque<AnalyticsEvent>& events)
{
    if (pendingEventsFile != juce::File())
        kalto::AnalyticsEventStore::restore(pendingEventsFile, events);
}
