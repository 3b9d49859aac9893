/*
 * Writes undelivered analytics events to XML and reads them back, so that they outlive the
 * process. Each event becomes one child of a common root: its own fields are attributes, and its
 * two sets of key and value pairs are nested elements. Restoring reads that same layout, so the
 * root and nested tags and the attribute names must stay as they are for files already on disk to
 * be understood.
 */
#include "AnalyticsEventStore.h"

namespace kalto
{
namespace
{
constexpr const char* rootTag = "events";
constexpr const char* eventTag = "google_analytics_event";
constexpr const char* parametersTag = "parameters";
constexpr const char* userPropertiesTag = "user_properties";

void writeAttributes(juce::XmlElement& element, const juce::StringPairArray& pairs)
{
    // The keys become XML attribute names, so they must be valid ones: "bufferSize" works, a key
    // with a space does not.
    for (int i = 0; i < pairs.size(); ++i)
        element.setAttribute(pairs.getAllKeys()[i], pairs.getAllValues()[i]);
}

// Attributes of the first child with this tag, ignoring case, as ordered pairs.
juce::StringPairArray readAttributes(const juce::XmlElement& event, const char* tag)
{
    juce::StringPairArray pairs;
    for (auto* child : event.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase(tag))
        {
            for (int i = 0; i < child->getNumAttributes(); ++i)
                pairs.set(child->getAttributeName(i), child->getAttributeValue(i));
            break;
        }
    }
    // Without a matching child the set is empty, and the event is still restored.
    return pairs;
}

bool hasStoreRoot(const std::unique_ptr<juce::XmlElement>& root)
{
    // Parsing gives null for a missing or malformed file, so that is tested first. The root's name
    // is compared with case.
    return root != nullptr && root->getTagName() == rootTag;
}
} // namespace

void AnalyticsEventStore::save(const juce::File& file, const std::deque<Event>& events)
{
    auto root = juce::parseXML(file);
    if (!hasStoreRoot(root))
        root = std::make_unique<juce::XmlElement>(rootTag);

    for (const auto& event : events)
    {
        auto* element = root->createNewChildElement(eventTag);
        element->setAttribute("name", event.name);
        element->setAttribute("type", event.eventType);
        // The unsigned millisecond counter is kept as its signed 32-bit pattern.
        element->setAttribute("timestamp", (int)event.timestamp);
        element->setAttribute("user_id", event.userID);
        writeAttributes(*element->createNewChildElement(parametersTag), event.parameters);
        writeAttributes(*element->createNewChildElement(userPropertiesTag), event.userProperties);
    }

    root->writeTo(file);
}

void AnalyticsEventStore::restore(const juce::File& file, std::deque<Event>& events)
{
    const auto root = juce::parseXML(file);
    if (!hasStoreRoot(root))
        return;

    // The children's tags are not compared: each child of the root becomes an event.
    for (auto* element : root->getChildIterator())
    {
        Event event;
        event.name = element->getStringAttribute("name");
        event.eventType = element->getStringAttribute("type").getIntValue();
        // Read wide so that both the signed form and a plain unsigned value come back intact.
        event.timestamp = (juce::uint32)element->getStringAttribute("timestamp").getLargeIntValue();
        event.parameters = readAttributes(*element, parametersTag);
        event.userID = element->getStringAttribute("user_id");
        event.userProperties = readAttributes(*element, userPropertiesTag);
        events.push_back(event);
    }

    // Deleted only once the events are in the queue. Since save appends to what the file holds, a
    // file left here would deliver the same events again.
    file.deleteFile();
}
} // namespace kalto
