#pragma once

#include "take/CapsuleSource.h"
#include "take/ChannelStatistics.h"
#include "take/LevelTimeline.h"

namespace kalto
{
// Passes another source's A-format on unchanged and measures each capsule on the way, in the
// reading stage, so the check costs the conversion no extra pass over the file. Only the take's
// own frames are measured, not the silence read past its end.
class MeasuredCapsuleSource : public CapsuleSource
{
public:
    explicit MeasuredCapsuleSource(CapsuleSource& measured)
        : source(measured), levels(ChannelStatistics::numChannels, measured.getSampleRate())
    {
    }

    double getSampleRate() const override { return source.getSampleRate(); }
    juce::int64 getLengthInFrames() const override { return source.getLengthInFrames(); }
    juce::Result readNext(juce::AudioBuffer<double>& dest, int numFrames) override;

    // After the conversion ended.
    const ChannelStatistics& getStatistics() const noexcept { return statistics; }
    const LevelTimeline& getLevels() const noexcept { return levels; }

private:
    CapsuleSource& source;
    ChannelStatistics statistics;
    LevelTimeline levels;
    juce::int64 position = 0;
};
} // namespace kalto
