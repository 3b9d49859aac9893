#include "take/ChannelStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include "dsp/VectorKernels.h"
#include <immintrin.h>
#define KALTO_STATISTICS_WIDE 1
#else
#define KALTO_STATISTICS_WIDE 0
#endif

namespace kalto
{
namespace
{
#if KALTO_STATISTICS_WIDE
// The SSE2 loop keeps four two-lane registers of each sum, frame i + 2l + k in lane k of register l.
// One 512-bit register (or two 256-bit ones) holds exactly those eight partial sums in the same
// places, so the wide loops add every sample to the same partial sum in the same order and the
// figures come out bit for bit as from the SSE2 loop. Returns the frames done; the caller finishes
// the odd ones.
struct Partials
{
    double squares, plain, loudest;
    juce::int64 atFullScale;
};

// Sums of eight partials, paired as the SSE2 reduction pairs them: (r0 + r1) + (r2 + r3), then the
// two lanes.
inline double reduce(__m128d r0, __m128d r1, __m128d r2, __m128d r3) noexcept
{
    alignas(16) double lane[2];
    _mm_store_pd(lane, _mm_add_pd(_mm_add_pd(r0, r1), _mm_add_pd(r2, r3)));
    return lane[0] + lane[1];
}

inline double largest(__m128d r0, __m128d r1, __m128d r2, __m128d r3) noexcept
{
    alignas(16) double lane[2];
    _mm_store_pd(lane, _mm_max_pd(_mm_max_pd(r0, r1), _mm_max_pd(r2, r3)));
    return std::max(lane[0], lane[1]);
}

// GCC 12's intrinsics header builds broadcasts and casts from deliberately undefined registers, which
// its own uninitialised-use warnings then flag.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::target("avx512f")]] int addAvx512(const double* x, int numFrames, Partials& p) noexcept
{
    const __m512i magnitudeBits = _mm512_set1_epi64(0x7fffffffffffffffLL);
    const __m512d limit = _mm512_set1_pd(ChannelStatistics::fullScale);
    __m512d sq = _mm512_setzero_pd(), s = _mm512_setzero_pd(), pk = _mm512_set1_pd(p.loudest);
    juce::int64 count = 0;
    int i = 0;
    for (; i + 8 <= numFrames; i += 8)
    {
        const __m512d a = _mm512_loadu_pd(x + i);
        sq = _mm512_add_pd(sq, _mm512_mul_pd(a, a));
        s = _mm512_add_pd(s, a);
        const __m512d magnitude =
            _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(a), magnitudeBits));
        pk = _mm512_max_pd(magnitude, pk);
        count += __builtin_popcount((unsigned)_mm512_cmp_pd_mask(magnitude, limit, _CMP_GE_OS));
    }
    __m128d r[3][4];
    const __m512d totals[3] = {sq, s, pk};
    for (int t = 0; t < 3; ++t)
    {
        const __m256d low = _mm512_castpd512_pd256(totals[t]), high = _mm512_extractf64x4_pd(totals[t], 1);
        r[t][0] = _mm256_castpd256_pd128(low);
        r[t][1] = _mm256_extractf128_pd(low, 1);
        r[t][2] = _mm256_castpd256_pd128(high);
        r[t][3] = _mm256_extractf128_pd(high, 1);
    }
    p.squares = reduce(r[0][0], r[0][1], r[0][2], r[0][3]);
    p.plain = reduce(r[1][0], r[1][1], r[1][2], r[1][3]);
    p.loudest = largest(r[2][0], r[2][1], r[2][2], r[2][3]);
    p.atFullScale = count;
    return i;
}
#pragma GCC diagnostic pop

[[gnu::target("avx2")]] int addAvx2(const double* x, int numFrames, Partials& p) noexcept
{
    const __m256d signBit = _mm256_set1_pd(-0.0), limit = _mm256_set1_pd(ChannelStatistics::fullScale);
    __m256d sq[2], s[2], pk[2];
    for (int h = 0; h < 2; ++h)
    {
        sq[h] = s[h] = _mm256_setzero_pd();
        pk[h] = _mm256_set1_pd(p.loudest);
    }
    juce::int64 count = 0;
    int i = 0;
    for (; i + 8 <= numFrames; i += 8)
    {
        for (int h = 0; h < 2; ++h)
        {
            const __m256d a = _mm256_loadu_pd(x + i + 4 * h);
            sq[h] = _mm256_add_pd(sq[h], _mm256_mul_pd(a, a));
            s[h] = _mm256_add_pd(s[h], a);
            const __m256d magnitude = _mm256_andnot_pd(signBit, a);
            pk[h] = _mm256_max_pd(magnitude, pk[h]);
            count +=
                __builtin_popcount((unsigned)_mm256_movemask_pd(_mm256_cmp_pd(magnitude, limit, _CMP_GE_OS)));
        }
    }
    const __m128d sq0 = _mm256_castpd256_pd128(sq[0]), sq1 = _mm256_extractf128_pd(sq[0], 1);
    const __m128d sq2 = _mm256_castpd256_pd128(sq[1]), sq3 = _mm256_extractf128_pd(sq[1], 1);
    const __m128d s0 = _mm256_castpd256_pd128(s[0]), s1 = _mm256_extractf128_pd(s[0], 1);
    const __m128d s2 = _mm256_castpd256_pd128(s[1]), s3 = _mm256_extractf128_pd(s[1], 1);
    const __m128d pk0 = _mm256_castpd256_pd128(pk[0]), pk1 = _mm256_extractf128_pd(pk[0], 1);
    const __m128d pk2 = _mm256_castpd256_pd128(pk[1]), pk3 = _mm256_extractf128_pd(pk[1], 1);
    p.squares = reduce(sq0, sq1, sq2, sq3);
    p.plain = reduce(s0, s1, s2, s3);
    p.loudest = largest(pk0, pk1, pk2, pk3);
    p.atFullScale = count;
    return i;
}
#endif
} // namespace

void ChannelStatistics::add(const juce::AudioBuffer<double>& block, int start, int numFrames) noexcept
{
    jassert(block.getNumChannels() >= numChannels && start + numFrames <= block.getNumSamples());

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* x = block.getReadPointer(ch, start);
        // Each block's sums join the take's total only once, which keeps the rounding of hours-long
        // takes small; within the block, partial sums in SSE2 registers.
        double squares = 0.0, plain = 0.0, loudest = peak[(size_t)ch];
        juce::int64 atFullScale = 0;
        int i = 0;
#if KALTO_STATISTICS_WIDE
        if (const auto level = kalto::VectorKernels::getLevel();
            level != kalto::VectorKernels::Level::baseline)
        {
            Partials partials{0.0, 0.0, loudest, 0};
            i = level == kalto::VectorKernels::Level::avx512 ? addAvx512(x, numFrames, partials)
                                                             : addAvx2(x, numFrames, partials);
            squares = partials.squares;
            plain = partials.plain;
            loudest = partials.loudest;
            atFullScale = partials.atFullScale;
        }
        else
#endif
        {
#if defined(__SSE2__)
            // Four registers of each sum: enough independent additions to hide their latency.
            constexpr int lanes = 4;
            const __m128d signBit = _mm_set1_pd(-0.0), limit = _mm_set1_pd(fullScale);
            __m128d sq[lanes], s[lanes], pk[lanes];
            __m128i count = _mm_setzero_si128();
            for (int l = 0; l < lanes; ++l)
            {
                sq[l] = s[l] = _mm_setzero_pd();
                pk[l] = _mm_set1_pd(loudest);
            }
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
        }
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
} // namespace kalto
