#pragma once

#include "core/HeadRelatedSet.h"

// What every head-related set the converter reads must be, however it was read: at least one
// measurement, every direction a unit vector, both ears' responses as long as the set says and
// finite. Returns what was violated, or an empty string.
class HeadRelatedSetInvariants
{
public:
    static juce::String check(const kalto::HeadRelatedSet& set);
};
