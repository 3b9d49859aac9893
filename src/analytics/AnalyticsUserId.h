#pragma once

#include <juce_core/juce_core.h>

namespace kalto
{
// The pseudonymous user id that every hit carries, kept in "analytics_cookie.txt" in the maker's
// folder so that all of the maker's products and every run share it. Read as a destination is
// constructed.
class AnalyticsUserId
{
public:
    static constexpr const char* fileName = "analytics_cookie.txt";
    static constexpr int length = 32;

    // Creates the folder and the file on first use, then
    // answers the file's content as it reads; an existing file is never regenerated. Any failure
    // (unwritable folder, unreadable file, a folder in the file's place) gives an empty id.
    static juce::String readOrCreate(const juce::File& makerFolder);
};
} // namespace kalto
