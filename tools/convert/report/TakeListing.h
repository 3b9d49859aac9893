#pragma once

#include "take/CardScanner.h"

#include <juce_core/juce_core.h>

namespace kalto
{
// The takes a scan found, as --list prints them: per take its name, length, rate and start, then
// its files in capsule order (with the channel when a file holds several), part by part for a take
// the recorder split; then the files skipped, each with the reason, and the count.
class TakeListing
{
public:
    static juce::String describe(const CardScanner::Result& scan);

    // A path as typed from the working directory when the file is under it, else the full path.
    static juce::String shortPath(const juce::File& file);

    // A bext time reference as the time of day it stands for, "hh:mm:ss.mmm".
    static juce::String timeOfDay(juce::uint64 samples, double sampleRate);
};
} // namespace kalto
