/*
 * Checks how analytics events are kept on disk as XML between runs. Each test works on a file in a
 * temporary folder of its own, saves or writes content there, and then looks at the events that
 * restore appends to a deque, at the XML text, or at whether the file is still there. A restore
 * that recognises the file also deletes it, so a test that wants the text must read it first.
 */
#include "AnalyticsTestSupport.h"
#include "analytics/AnalyticsEventStore.h"

#include <gtest/gtest.h>

namespace
{
using Event = kalto::AnalyticsEventStore::Event;

// Keys and values are compared as two parallel arrays, so the parameters must come back in the
// same order, not just as the same set. User properties are required to be empty whatever the
// expected event holds.
void expectSameEvent(const Event& actual, const Event& expected)
{
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.eventType, expected.eventType);
    EXPECT_EQ(actual.timestamp, expected.timestamp);
    EXPECT_EQ(actual.parameters.getAllKeys(), expected.parameters.getAllKeys());
    EXPECT_EQ(actual.parameters.getAllValues(), expected.parameters.getAllValues());
    EXPECT_EQ(actual.userID, expected.userID);
    EXPECT_EQ(actual.userProperties.size(), 0);
}
} // namespace

TEST(AnalyticsEventStore, SavesAfterTheStoredEventsAndRestoresThemAllInOrder)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile(kalto::AnalyticsEventStore::fileName);
    // 3000000000 is above the signed 32-bit maximum of 2147483647, so it is written as 3000000000
    // - 4294967296 = -1294967296. In the same way 0xffffffff becomes -1. Both must turn back into
    // the unsigned value on restore.
    const std::deque<Event> earlier = {
        makeEvent("startup", {}, 10),
        makeEvent("prepareToPlay", prepareParameters("44100", "512"), 3000000000u),
        makeEvent("screenview", {}, 30)};
    const std::deque<Event> later = {makeEvent("prepareToPlay", prepareParameters("96000", "64"), 40),
                                     makeEvent("shutdown", {}, 0xffffffffu)};

    kalto::AnalyticsEventStore::save(file, earlier);
    // The second save has to add to the three events already in the file; replacing them would
    // leave two instead of five.
    kalto::AnalyticsEventStore::save(file, later);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The unsigned counter is written as its signed 32-bit pattern.
    EXPECT_TRUE(text.contains("timestamp=\"-1294967296\""));
    EXPECT_TRUE(text.contains("timestamp=\"-1\""));

    std::deque<Event> restored;
    kalto::AnalyticsEventStore::restore(file, restored);
    ASSERT_EQ(restored.size(), 5u);
    for (size_t i = 0; i < 3; ++i)
        expectSameEvent(restored[i], earlier[i]);
    // The later events follow the three earlier ones, so they start at index 3.
    for (size_t i = 0; i < 2; ++i)
        expectSameEvent(restored[3 + i], later[i]);
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(temp.folder.getNumberOfChildFiles(juce::File::findFiles), 0) << "no temporary file left";
}

TEST(AnalyticsEventStore, RestoresOnlyFromAnEventsRoot)
{
    struct Case
    {
        const char* what;
        const char* content; // nullptr: no file
        size_t restored;
        // Whether the file is still there after restore. An unrecognised file is left untouched,
        // while an empty but valid root counts as read and is removed.
        bool fileRemains;
    };
    // The root's name is matched with its case: "Events" is as foreign as "log", although the
    // element inside looks like a proper event.
    const Case cases[] = {
        {"missing file", nullptr, 0, false},
        {"not XML", "this is not <xml", 0, true},
        {"root of another case", "<Events><google_analytics_event name=\"startup\"/></Events>", 0, true},
        {"another root", "<log><google_analytics_event name=\"startup\"/></log>", 0, true},
        {"empty root", "<events/>", 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryFolder temp;
        const auto file = temp.folder.getChildFile(kalto::AnalyticsEventStore::fileName);
        if (c.content != nullptr)
            file.replaceWithText(c.content);

        std::deque<Event> restored;
        kalto::AnalyticsEventStore::restore(file, restored);
        EXPECT_EQ(restored.size(), c.restored);
        EXPECT_EQ(file.exists(), c.fileRemains);
    }
}

TEST(AnalyticsEventStore, ReadsElementsWithoutChildrenOrAttributesAsBareEvents)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile(kalto::AnalyticsEventStore::fileName);
    // The tags of the child elements are not checked, so both "other" and "bare" become events.
    // The type -7 is kept, and the timestamp "x", which holds no number, reads as 0.
    file.replaceWithText("<events><other name=\"screenview\" type=\"-7\" timestamp=\"x\"/><bare/></events>");

    std::deque<Event> restored;
    kalto::AnalyticsEventStore::restore(file, restored);
    ASSERT_EQ(restored.size(), 2u);
    expectSameEvent(restored[0], {"screenview", -7, 0, {}, {}, {}});
    // Missing attributes fall back to an empty name, type 0 and timestamp 0.
    expectSameEvent(restored[1], makeEvent(""));
}

TEST(AnalyticsEventStore, SavingOverAForeignFileStartsAfresh)
{
    // The first content is well-formed XML under a wrong root, the second does not parse at all.
    // Neither may be merged into the new file, so the foreign "startup" must not reappear.
    for (const char* content : {"<Events><google_analytics_event name=\"startup\"/></Events>", "garbage"})
    {
        TemporaryFolder temp;
        const auto file = temp.folder.getChildFile(kalto::AnalyticsEventStore::fileName);
        file.replaceWithText(content);

        kalto::AnalyticsEventStore::save(file, {makeEvent("shutdown")});

        const auto root = juce::parseXML(file);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getTagName(), "events");
        // Exactly one child shows that only the newly saved event was written.
        ASSERT_EQ(root->getNumChildElements(), 1);
        EXPECT_EQ(root->getChildElement(0)->getStringAttribute("name"), "shutdown");
    }
}

// The parent folder does not exist and save does not make it, so a caller that wants its events
// kept must create the folder first. The failure raises no exception.
TEST(AnalyticsEventStore, AnUnwritableFolderLosesTheEventsQuietly)
{
    TemporaryFolder temp;
    const auto file =
        temp.folder.getChildFile("missing folder").getChildFile(kalto::AnalyticsEventStore::fileName);
    kalto::AnalyticsEventStore::save(file, {makeEvent("shutdown")});
    EXPECT_FALSE(file.exists());
}
