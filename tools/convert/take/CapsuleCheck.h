#pragma once

#include "take/ChannelStatistics.h"
#include "take/TakeRecord.h"

#include <vector>

namespace kalto
{
// Judges a take's capsule figures: the four capsules of a working microphone pick up much the same
// level over a take, so one far above or below the others points at a dead capsule, an unplugged
// cable, a wrong gain or a file that is not A-format at all; samples at full scale point at clipping.
class CapsuleCheck
{
public:
    // How far a capsule's RMS may lie from the median of the other three before it is reported.
    static constexpr double toleranceDb = 10.0;

    // The warnings for one take, in capsule order. inputs names the files (one, or one per capsule).
    static std::vector<TakeRecord::Warning> check(const ChannelStatistics& capsules,
                                                  const std::vector<juce::File>& inputs);

    // "front-left-up", "front-right-down", "back-left-down", "back-right-up".
    static const char* capsuleName(int capsule) noexcept;
};
} // namespace kalto
