/*
 * Reads through to the wrapped source, then measures what arrived; a failed read is neither
 * measured nor counted.
 */
#include "take/MeasuredCapsuleSource.h"

namespace kalto
{
juce::Result MeasuredCapsuleSource::readNext(juce::AudioBuffer<double>& dest, int numFrames)
{
    auto result = source.readNext(dest, numFrames);
    if (result.wasOk())
    {
        // With 1000 frames in the take and 900 read, a request for 256 measures 100, and later
        // ones none.
        const int inTake = (int)juce::jlimit<juce::int64>(0, numFrames, getLengthInFrames() - position);
        statistics.add(dest, 0, inTake);
        levels.add(dest, 0, inTake);
        position += numFrames;
    }
    return result;
}
} // namespace kalto
