/*
 * Accumulates raw sums block by block and turns them into RMS and DC offset only when asked, so
 * memory use stays the same however long the take is.
 */
#include "take/ChannelStatistics.h"

#include "io/SampleKernels.h"

#include <cmath>
#include <limits>

namespace kalto
{
void ChannelStatistics::add(const juce::AudioBuffer<double>& block, int start, int numFrames) noexcept
{
    jassert(block.getNumChannels() >= numChannels && start + numFrames <= block.getNumSamples());

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* x = block.getReadPointer(ch, start);
        // Each block's sums join the take's total only once, which keeps the rounding of hours-long
        // takes small; within the block, partial sums in vector lanes.
        SampleKernels::Sums sums;
        // Seeded with the take's peak so far, which is why the result below is assigned while the
        // other three are added.
        sums.loudest = peak[(size_t)ch];
        // The kernel returns the index it reached, and this loop finishes the block from there.
        for (int i = SampleKernels::sum(x, numFrames, fullScale, sums); i < numFrames; ++i)
        {
            const double a = x[i], magnitude = std::abs(a);
            sums.squares += a * a;
            sums.plain += a;
            sums.loudest = magnitude > sums.loudest ? magnitude : sums.loudest;
            sums.atFullScale += magnitude >= fullScale;
        }
        sumOfSquares[(size_t)ch] += sums.squares;
        sum[(size_t)ch] += sums.plain;
        peak[(size_t)ch] = sums.loudest;
        fullScaleSamples[(size_t)ch] += sums.atFullScale;
    }
    // Counted once per block, not per channel: the one divisor serves all four channels.
    frames += numFrames;
}

ChannelStatistics::Figures ChannelStatistics::get(int channel) const noexcept
{
    jassert(channel >= 0 && channel < numChannels);
    const auto c = (size_t)channel;
    Figures figures;
    // With no frames yet, both means stay 0 instead of becoming 0 / 0.
    if (frames > 0)
    {
        figures.rms = std::sqrt(sumOfSquares[c] / (double)frames);
        figures.dcOffset = sum[c] / (double)frames;
    }
    figures.peak = peak[c];
    figures.fullScaleSamples = fullScaleSamples[c];
    return figures;
}

double ChannelStatistics::toDecibels(double level) noexcept
{
    // A level of 0.5 gives about -6.02 dB.
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}
} // namespace kalto
