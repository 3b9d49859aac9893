#pragma once

#include <juce_core/juce_core.h>

namespace kalto
{
// The sample rates an input may have: what audio hardware records, from telephone-band rates to
// the fastest converters. A header outside it is damaged (or hostile), and refusing it keeps every
// rate-derived count (ramp lengths, the coding history's F=) far inside an int.
struct SampleRateRange
{
    static constexpr double lowest = 1000.0, highest = 768000.0;

    static bool contains(double rate) noexcept { return rate >= lowest && rate <= highest; }

    // The reason, phrased to follow a file's name.
    static juce::String refusal(juce::int64 rate)
    {
        return "has a sample rate of " + juce::String(rate) + " Hz; rates from 1 kHz to 768 kHz are read";
    }
};
} // namespace kalto
