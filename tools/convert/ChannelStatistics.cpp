/*
 * Accumulates level figures per channel while audio passes through in blocks, so a whole take
 * needs no second pass. add() folds each block into running sums, peaks and full-scale counts,
 * using SSE2 where the build has it and plain code for the rest. get() divides those sums by the
 * shared frame count to give RMS and DC offset and can be asked between blocks.
 */
#include "ChannelStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void ChannelStatistics::add(const juce::AudioBuffer<double>& block, int start, int numFrames) noexcept
{
    jassert(block.getNumChannels() >= numChannels && start + numFrames <= block.getNumSamples());

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* x = block.getReadPointer(ch, start);
        // Each block's sums join the take's total only once, which keeps the rounding of hours-long
        // takes small; within the block, partial sums in SSE2 registers.
        double squares = 0.0, plain = 0.0, loudest = peak[(size_t)ch];
        // The peak starts from the channel's running value, so it is assigned back at the end
        // while the sums and the count are added.
        juce::int64 atFullScale = 0;
        int i = 0;
#if defined(__SSE2__)
        // Four registers of each sum: enough independent additions to hide their latency.
        constexpr int lanes = 4;
        // Negative zero has only the sign bit set, so and-not with it yields the absolute value.
        const __m128d signBit = _mm_set1_pd(-0.0), limit = _mm_set1_pd(fullScale);
        __m128d sq[lanes], s[lanes], pk[lanes];
        __m128i count = _mm_setzero_si128();
        for (int l = 0; l < lanes; ++l)
        {
            sq[l] = s[l] = _mm_setzero_pd();
            pk[l] = _mm_set1_pd(loudest);
        }
        // Eight samples per pass: with 20 frames the loop covers 0 to 15 and leaves the last 4 to
        // the scalar loop.
        for (; i + 2 * lanes <= numFrames; i += 2 * lanes)
        {
            for (int l = 0; l < lanes; ++l)
            {
                const __m128d a = _mm_loadu_pd(x + i + 2 * l);
                sq[l] = _mm_add_pd(sq[l], _mm_mul_pd(a, a));
                s[l] = _mm_add_pd(s[l], a);
                const __m128d magnitude = _mm_andnot_pd(signBit, a);
                // With the running peak second, a NaN sample leaves the peak as it was.
                pk[l] = _mm_max_pd(magnitude, pk[l]);
                // A true comparison is all ones, -1 as an integer: subtracting it counts the sample.
                count = _mm_sub_epi64(count, _mm_castpd_si128(_mm_cmpge_pd(magnitude, limit)));
            }
        }
        const __m128d sqTotal = _mm_add_pd(_mm_add_pd(sq[0], sq[1]), _mm_add_pd(sq[2], sq[3]));
        const __m128d sTotal = _mm_add_pd(_mm_add_pd(s[0], s[1]), _mm_add_pd(s[2], s[3]));
        const __m128d pkTotal = _mm_max_pd(_mm_max_pd(pk[0], pk[1]), _mm_max_pd(pk[2], pk[3]));
        alignas(16) double lane[2];
        _mm_store_pd(lane, sqTotal);
        squares = lane[0] + lane[1];
        _mm_store_pd(lane, sTotal);
        plain = lane[0] + lane[1];
        _mm_store_pd(lane, pkTotal);
        loudest = std::max(lane[0], lane[1]);
        alignas(16) juce::int64 counts[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(counts), count);
        atFullScale = counts[0] + counts[1];
#endif
        // Takes up the samples left over, or the whole block without SSE2. A NaN fails both
        // comparisons, so here too it changes neither peak nor count.
        for (; i < numFrames; ++i)
        {
            const double a = x[i], magnitude = std::abs(a);
            squares += a * a;
            plain += a;
            loudest = magnitude > loudest ? magnitude : loudest;
            atFullScale += magnitude >= fullScale;
        }
        sumOfSquares[(size_t)ch] += squares;
        sum[(size_t)ch] += plain;
        peak[(size_t)ch] = loudest;
        fullScaleSamples[(size_t)ch] += atFullScale;
    }
    // Counted once per call, not per channel, since the channels share this divisor.
    frames += numFrames;
}

ChannelStatistics::Figures ChannelStatistics::get(int channel) const noexcept
{
    jassert(channel >= 0 && channel < numChannels);
    const auto c = (size_t)channel;
    Figures figures;
    // Guards against dividing zero by zero before audio has been added.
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
    // A level of 1.0 gives 0 dB and 0.5 about -6.02 dB; zero, negative and NaN levels give minus
    // infinity.
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}
