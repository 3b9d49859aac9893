#pragma once

#include "io/TakeMetadata.h"

#include <juce_core/juce_core.h>

// Which bext field differs between two takes' metadata (the version aside: it is always written
// as 2), or an empty string.
struct TakeMetadataComparison
{
    static juce::String bextDifference(const kalto::TakeMetadata& a, const kalto::TakeMetadata& b);
};
