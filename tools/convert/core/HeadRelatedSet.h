#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace kalto
{
// A set of head-related impulse responses as measured: one pair of ear responses per source
// direction, all at one sample rate and one length. The file it came from is described too, so
// the report can say which set a render used.
struct HeadRelatedSet
{
    struct Measurement
    {
        // Unit vector towards the source: x front, y left, z up.
        std::array<double, 3> direction;
        std::vector<float> left, right;
    };

    // More measurements than any published set holds are taken for damage rather than allocated.
    static constexpr int mostMeasurements = 200000;

    double sampleRate = 0.0;
    int length = 0;
    std::vector<Measurement> measurements;

    juce::String fileName;
    juce::String checksum; // SHA-256 of the file, hex
};
} // namespace kalto
