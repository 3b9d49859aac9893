/*
 * Compares two takes field by field and returns the name of the first that differs, for use in a
 * violation message. Presence is compared first; the fields are compared even when neither take
 * has a bext.
 */
#include "TakeMetadataComparison.h"

juce::String TakeMetadataComparison::bextDifference(const kalto::TakeMetadata& a,
                                                    const kalto::TakeMetadata& b)
{
    if (a.hasBext != b.hasBext)
        return "presence";
    // The order here decides which name is reported when several fields differ.
    const std::pair<const char*, bool> fields[] = {
        {"description", a.description == b.description},
        {"originator", a.originator == b.originator},
        {"originator reference", a.originatorReference == b.originatorReference},
        {"origination date", a.originationDate == b.originationDate},
        {"origination time", a.originationTime == b.originationTime},
        {"time reference", a.timeReference == b.timeReference},
        {"UMID", a.umid == b.umid},
        {"coding history", a.codingHistory == b.codingHistory}};
    for (const auto& [name, same] : fields)
        if (!same)
            return name;
    return {};
}
