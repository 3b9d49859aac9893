/*
 * Returns the first rule a head-related set breaks, or an empty string if it keeps them all.
 */
#include "HeadRelatedSetInvariants.h"

#include <cmath>

juce::String HeadRelatedSetInvariants::check(const kalto::HeadRelatedSet& set)
{
    if (set.measurements.empty() || set.length <= 0 || !(set.sampleRate > 0.0))
        return "a set with no measurements, length or rate";
    for (const auto& m : set.measurements)
    {
        const double norm = m.direction[0] * m.direction[0] + m.direction[1] * m.direction[1] +
                            m.direction[2] * m.direction[2];
        // The negated comparison also catches NaN, which fails every comparison. The norm is the
        // squared length.
        if (!(std::abs(norm - 1.0) < 1e-6))
            return "a direction that is not a unit vector";
        // Must precede the sample loop, which indexes both responses by the left one's size.
        if ((int)m.left.size() != set.length || (int)m.right.size() != set.length)
            return "a response of another length than the set's";
        for (size_t n = 0; n < m.left.size(); ++n)
            if (!std::isfinite(m.left[n]) || !std::isfinite(m.right[n]))
                return "a response sample that is not a number";
    }
    return {};
}
