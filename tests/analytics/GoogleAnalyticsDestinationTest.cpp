/*
 * Runs the analytics destination against a loopback server and checks its batches, their format,
 * the back-off after failures and the shutdown. A test usually puts events in the store first,
 * then constructs the destination, which takes them over and posts them by itself, and then
 * examines what the server recorded. Periods are reported at nominal length while the real waits
 * are scaled down, so the two are checked separately. Destroying the destination is part of what
 * is tested: it ends a running post and stores the events still queued.
 */
#include "AnalyticsTestSupport.h"
#include "LoopbackHttpServer.h"
#include "analytics/AnalyticsEventStore.h"

#include <gtest/gtest.h>

#include <mutex>
#include <tuple>

namespace
{
using Reply = LoopbackHttpServer::Reply;
using Event = juce::AnalyticsDestination::AnalyticsEvent;

// Events left by an earlier run reach the first batch whole, before anything logged now, which
// makes the batch contents deterministic.
void storeEvents(const juce::File& folder, const std::deque<Event>& events)
{
    // The store does not create folders, so the parent must exist before saving. This has to
    // happen before the destination is constructed, or the events miss its first batch.
    const auto file = pendingEventsFileIn(folder);
    file.getParentDirectory().createDirectory();
    kalto::AnalyticsEventStore::save(file, events);
}

juce::StringArray linesOf(const LoopbackHttpServer::Request& request)
{
    return juce::StringArray::fromTokens(request.body, "\n", "");
}

// The nominal batch periods the destination chose, in order.
struct PeriodLog
{
    // The callback keeps a pointer to this log, so the log must be declared before the destination
    // and outlive it. Attach it before the settings are handed over.
    void attach(GoogleAnalyticsDestination::Settings& settings)
    {
        settings.onPeriodChanged = [this](int period)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            periods.push_back(period);
        };
    }
    // Returns a copy made under the lock, because the callback may add a period while the test is
    // reading.
    std::vector<int> get()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return periods;
    }
    // The server sees a request before the destination has its answer; wait for the latter.
    std::vector<int> waitFor(size_t count)
    {
        // Gives up after about three seconds and returns what there is, so a missing period shows
        // up as a failed comparison instead of a hang.
        for (int waited = 0; get().size() < count && waited < 3000; waited += 5)
            juce::Thread::sleep(5);
        return get();
    }

    std::mutex mutex;
    std::vector<int> periods;
};

// The unsigned subtraction stays right when the millisecond counter wraps: from 0xfffffff0 to 0x10
// it gives 32.
int elapsedSince(juce::uint32 startMs)
{
    return (int)(juce::Time::getMillisecondCounter() - startMs);
}

// Resetting the pointer runs the destructor, so the result covers the final wait, the cancelling
// of a post and the storing of events. The caller's pointer is null afterwards.
int timeToDestroy(std::unique_ptr<GoogleAnalyticsDestination>& destination)
{
    const auto start = juce::Time::getMillisecondCounter();
    destination.reset();
    return elapsedSince(start);
}
} // namespace

TEST(GoogleAnalyticsDestination, SendsTwentyFiveEventsAsTwentyThenFiveLines)
{
    TemporaryFolder temp;
    LoopbackHttpServer server;
    std::deque<Event> events;
    for (int i = 0; i < 25; ++i)
        events.push_back(makeEvent(i % 2 == 0 ? "startup" : "shutdown"));
    storeEvents(temp.folder, events);

    auto settings = testSettings(server.getUrl(), temp.folder);
    // At the usual scale of 0.1 the base period would be 100 ms, less than the 110 ms allowed for
    // jitter, and the spacing check below could not fail. Half scale gives 500 ms and a real lower
    // limit of 390 ms.
    settings.waitScale = 0.5;
    GoogleAnalyticsDestination destination(settings);
    ASSERT_TRUE(server.waitForRequests(2, 3000));

    const auto requests = server.getRequests();
    EXPECT_EQ(linesOf(requests[0]).size(), 20);
    EXPECT_EQ(linesOf(requests[1]).size(), 5);
    // One (halved) base period apart, give or take a 100 ms step of the web stream.
    EXPECT_GE((int)(requests[1].receivedAtMs - requests[0].receivedAtMs), 500 - 110);
    EXPECT_FALSE(pendingEventsFileIn(temp.folder).exists()) << "restored events are taken out of the store";
}

TEST(GoogleAnalyticsDestination, PostsOneHitPerLineToTheBatchPath)
{
    TemporaryFolder temp;
    LoopbackHttpServer server;
    // An empty id file gives an empty client id.
    temp.folder.getChildFile("Taveln").createDirectory();
    temp.folder.getChildFile("Taveln/analytics_cookie.txt").create();

    // The buffer size is left out on purpose: its field must still appear, but empty, as "cd3=" in
    // the expected body.
    juce::StringPairArray onlyRate;
    onlyRate.set("sampleRate", "48000");
    storeEvents(temp.folder, {makeEvent("startup"), makeEvent("prepareToPlay", onlyRate),
                              makeEvent("unknown"), makeEvent("screenview"), makeEvent("shutdown")});

    GoogleAnalyticsDestination destination(testSettings(server.getUrl(), temp.folder));
    ASSERT_TRUE(server.waitForRequests(1, 3000));
    const auto request = server.getRequests()[0];

    const juce::String prefix = "v=1&tid=UA-123456789-1&";
    const juce::String common = "&cid=&an=KALTO%20A-B%20Format%20Converter&av=1.2.2&sr=1440x900&ul=en-us"
                                "&cd1=ProTools&cd2=Linux%206.1.0&ds=app&aip=1";
    // Five events go in but four lines come out, since "unknown" has no matching hit and is
    // dropped without leaving an empty line. The last line has no line end.
    const juce::String expected = prefix + "t=event&ec=info&ea=appStarted" + common + "\n" + prefix +
                                  "t=event&ec=info&ea=prepareToPlay&cd3=&cd4=48000" + common + "\n" + prefix +
                                  "t=screenview&cd=Plugin%20Window" + common + "\n" + prefix +
                                  "t=event&ec=info&ea=appStopped" + common;
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(request.requestLine, "POST /batch HTTP/1.1");
    EXPECT_EQ(request.headers["Content-Type"], "application/x-www-form-urlencoded");
}

TEST(GoogleAnalyticsDestination, EscapesEveryByteButLettersDigitsAndUnreservedMarks)
{
    // A space becomes "%20" and a literal plus "%2B", so a reader that takes "+" for a space in
    // form data still gets the original text.
    const std::pair<const char*, const char*> cases[] = {
        {"a&b", "a%26b"},
        {"k=v", "k%3Dv"},
        {"a/b", "a%2Fb"},
        {"two words", "two%20words"},
        {"\xc3\xbc", "%C3%BC"}, // a non-ASCII letter, byte by byte
        {"+%?#", "%2B%25%3F%23"},
        {"Az09-._~()", "Az09-._~()"},
        {"", ""},
    };
    for (const auto& [value, escaped] : cases)
        EXPECT_EQ(GoogleAnalyticsDestination::escape(juce::String::fromUTF8(value)), escaped) << value;
}

TEST(GoogleAnalyticsDestination, DoublesThePeriodOnFailureAndResetsOnSuccess)
{
    TemporaryFolder temp;
    LoopbackHttpServer server;
    // The first three posts end without a response, which counts as failure; the fourth is
    // answered.
    server.script(
        {Reply::closeWithoutAnswer, Reply::closeWithoutAnswer, Reply::closeWithoutAnswer, Reply::ok});
    storeEvents(temp.folder, {makeEvent("startup")});

    auto settings = testSettings(server.getUrl(), temp.folder);
    PeriodLog log;
    log.attach(settings);
    GoogleAnalyticsDestination destination(settings);

    ASSERT_TRUE(server.waitForRequests(4, 5000));
    // The fourth post empties the queue, so a new event is needed to provoke a fifth request and
    // show the period after a success.
    destination.logEvent(makeEvent("screenview"));
    ASSERT_TRUE(server.waitForRequests(5, 3000));

    // The base period of 1000 doubles three times, then the two successes each report 1000. The
    // callback therefore runs after each attempt, even when the period stays the same.
    EXPECT_EQ(log.waitFor(5), (std::vector<int>{2000, 4000, 8000, 1000, 1000}));
    const auto requests = server.getRequests();
    // The same event is offered again after each failure, a (shortened) period later. The server
    // sees each attempt up to one 100 ms step of the web stream late.
    const int nominal[] = {2000, 4000, 8000};
    // The allowance is one 100 ms step plus a little slack. It leaves lower limits of 90, 290 and
    // 690 ms for the three gaps.
    const int jitterMs = 110;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(requests[(size_t)i + 1].body, requests[0].body);
        const auto gap = (int)(requests[(size_t)i + 1].receivedAtMs - requests[(size_t)i].receivedAtMs);
        EXPECT_GE(gap, nominal[i] / 10 - jitterMs) << "attempt " << i + 2;
        std::cout << "gap after failure " << i + 1 << ": " << gap << " ms\n";
    }
    // Jitter counts once over the whole span, which makes this stricter than the single gaps:
    // 14000 / 10 - 110 = 1290 ms.
    EXPECT_GE((int)(requests[3].receivedAtMs - requests[0].receivedAtMs),
              (2000 + 4000 + 8000) / 10 - jitterMs);
    // A period stuck at 8000 would mean a wait of 800 ms at this scale, above the limit; the base
    // period takes only 100 ms.
    EXPECT_LT(requests[4].receivedAtMs - requests[3].receivedAtMs, 600u) << "back to the base period";
}

TEST(GoogleAnalyticsDestination, BackOffStopsGrowingAtOneHour)
{
    const int hour = 3600000;
    // Doubling 2048000 would give 4096000, more than an hour, so the result is held at 3600000.
    // Starting from 1000, that is the twelfth failure in a row. A delivery returns to 1000 from
    // any of the tested periods.
    const std::tuple<int, bool, int> cases[] = {
        {1000, false, 2000}, {2048000, false, hour}, {hour, false, hour},
        {hour, true, 1000},  {8000, true, 1000},
    };
    for (const auto& [current, delivered, next] : cases)
        EXPECT_EQ(GoogleAnalyticsDestination::nextPeriodMs(current, delivered), next) << current;
}

TEST(GoogleAnalyticsDestination, AnyHttpResponseCountsAsDelivered)
{
    TemporaryFolder temp;
    LoopbackHttpServer server;
    // Only a missing response counts as failure; an error status still means that the batch
    // arrived.
    server.script({Reply::serverError});
    storeEvents(temp.folder, {makeEvent("startup")});
    auto settings = testSettings(server.getUrl(), temp.folder);
    PeriodLog log;
    log.attach(settings);

    auto destination = std::make_unique<GoogleAnalyticsDestination>(settings);
    ASSERT_TRUE(server.waitForRequests(1, 3000));
    // Had this counted as a failure, the retry would come after 2000 / 10 = 200 ms, so 350 ms is
    // long enough to notice it.
    juce::Thread::sleep(350);
    const auto tearDownMs = timeToDestroy(destination);

    EXPECT_EQ(server.getRequests().size(), 1u) << "the event is not offered again";
    const auto periods = log.waitFor(1);
    ASSERT_FALSE(periods.empty());
    // The first reported period is still the base one, where a failure would have reported 2000.
    EXPECT_EQ(periods.front(), 1000);
    EXPECT_FALSE(pendingEventsFileIn(temp.folder).exists()) << "nothing left to store";
    EXPECT_GE(tearDownMs, 95) << "the tear-down waits one (shortened) base period";
    std::cout << "tear-down with an empty queue: " << tearDownMs << " ms\n";
}

TEST(GoogleAnalyticsDestination, StopCancelsAPostInProgressAndStoresTheQueue)
{
    TemporaryFolder temp;
    LoopbackHttpServer server;
    // The server takes the request but never replies, so the destination is still waiting when it
    // is destroyed.
    server.script({Reply::neverAnswer});
    storeEvents(temp.folder, {makeEvent("startup", {}, 1),
                              makeEvent("prepareToPlay", prepareParameters("44100", "512"), 2)});

    auto destination =
        std::make_unique<GoogleAnalyticsDestination>(testSettings(server.getUrl(), temp.folder));
    ASSERT_TRUE(server.waitForRequests(1, 3000));
    // This event is logged while the post is under way, so it queues behind the two being sent.
    destination->logEvent(makeEvent("shutdown", {}, 3));
    const auto tearDownMs = timeToDestroy(destination);
    std::cout << "tear-down during an unanswered post: " << tearDownMs << " ms\n";
    EXPECT_LT(tearDownMs, 1500) << "the post is cancelled, not waited for";

    std::deque<Event> stored;
    kalto::AnalyticsEventStore::restore(pendingEventsFileIn(temp.folder), stored);
    // Events stay in the queue until a response arrives. The two from the cancelled post are
    // therefore stored again, ahead of the new one and in their old order.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].name, "startup");
    EXPECT_EQ(stored[1].name, "prepareToPlay");
    EXPECT_EQ(stored[1].parameters["bufferSize"], "512");
    EXPECT_EQ(stored[2].name, "shutdown");
    EXPECT_EQ(stored[2].timestamp, 3u);
}

TEST(GoogleAnalyticsDestination, WithoutAServiceSendsNothingAndLeavesNoTrace)
{
    TemporaryFolder temp;
    auto settings = testSettings({}, temp.folder);
    // Full scale makes a final wait last at least 1000 ms, so the 500 ms limit below would reveal
    // one. At a tenth it could pass unnoticed.
    settings.waitScale = 1.0;
    auto destination = std::make_unique<GoogleAnalyticsDestination>(settings);
    EXPECT_FALSE(destination->isConfigured());
    // No id is created or read either, which is why the folder can stay empty to the end.
    EXPECT_TRUE(destination->getClientId().isEmpty());
    for (auto* name : {"startup", "prepareToPlay", "shutdown"})
        destination->logEvent(makeEvent(name));

    EXPECT_LT(timeToDestroy(destination), 500) << "no final wait without a service";
    EXPECT_EQ(temp.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0)
        << "neither id file nor store";
}
