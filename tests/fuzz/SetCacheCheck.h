#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Any bytes as an entry of kalto::HeadRelatedSetCache under the key "fuzz", as they are and with the
// digest an intact entry ends with appended (so the checks behind the digest are reached too). An
// entry is either a miss, or gives a set that keeps HeadRelatedSetInvariants and encodes, under the
// same key, to the very bytes it came from.
// Returns what was violated, or an empty string.
class SetCacheCheck
{
public:
    static constexpr const char* key = "fuzz";
    static juce::String run(const void* data, std::size_t size);
};
