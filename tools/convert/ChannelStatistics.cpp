#include "ChannelStatistics.h"

#include <cmath>
#include <limits>

void ChannelStatistics::add(const juce::AudioBuffer<double>& block, int start, int numFrames) noexcept
{
    jassert(block.getNumChannels() >= numChannels && start + numFrames <= block.getNumSamples());

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* x = block.getReadPointer(ch, start);
        // Two running sums per figure halve the dependency chain; each block's sums join the take's
        // total only once, which also keeps the rounding of hours-long takes small.
        double squares[2] = {0.0, 0.0}, plain[2] = {0.0, 0.0}, loudest = peak[(size_t)ch];
        juce::int64 atFullScale = 0;
        int i = 0;
        for (; i + 1 < numFrames; i += 2)
        {
            const double a = x[i], b = x[i + 1];
            squares[0] += a * a;
            squares[1] += b * b;
            plain[0] += a;
            plain[1] += b;
            const double magA = std::abs(a), magB = std::abs(b);
            loudest = std::max(loudest, std::max(magA, magB));
            atFullScale += (magA >= fullScale) + (magB >= fullScale);
        }
        if (i < numFrames)
        {
            const double a = x[i];
            squares[0] += a * a;
            plain[0] += a;
            loudest = std::max(loudest, std::abs(a));
            atFullScale += std::abs(a) >= fullScale;
        }
        sumOfSquares[(size_t)ch] += squares[0] + squares[1];
        sum[(size_t)ch] += plain[0] + plain[1];
        peak[(size_t)ch] = loudest;
        fullScaleSamples[(size_t)ch] += atFullScale;
    }
    frames += numFrames;
}

ChannelStatistics::Figures ChannelStatistics::get(int channel) const noexcept
{
    jassert(channel >= 0 && channel < numChannels);
    const auto c = (size_t)channel;
    Figures figures;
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
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}
