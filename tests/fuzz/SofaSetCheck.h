#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Any bytes as a SOFA file through kalto::SofaReader (libmysofa). A file is either refused with a
// one-line reason, or read into a set with
// - at least one measurement, every direction a unit vector, both ears' responses as long as the
//   set says and finite,
// - binaural filters that design from it with finite taps.
// Returns what was violated, or an empty string.
class SofaSetCheck
{
public:
    static juce::String run(const void* data, std::size_t size);
};
