#pragma once

#include "take/CapsuleSource.h"
#include "take/ChannelStatistics.h"

namespace kalto
{
// Passes another source's A-format on unchanged and measures each capsule on the way, in the
// reading stage, so the check costs the conversion no extra pass over the file. Only the take's
// own frames are measured, not the silence read past its end.
class MeasuredCapsuleSource : public CapsuleSource
{
public:
    explicit MeasuredCapsuleSource(CapsuleSource& measured) : source(measured) {}

    double getSampleRate() const override { return source.getSampleRate(); }
    juce::int64 getLengthInFrames() const override { return source.getLengthInFrames(); }
    juce::Result readNext(juce::AudioBuffer<double>& dest, int numFrames) override;

    // After the conversion ended.
    const ChannelStatistics& getStatistics() const noexcept { return statistics; }

private:
    CapsuleSource& source;
    ChannelStatistics statistics;
    juce::int64 position = 0;
};
} // namespace kalto
