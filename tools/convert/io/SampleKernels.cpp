#include "io/SampleKernels.h"

#include "dsp/VectorKernels.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KALTO_SAMPLE_KERNELS_WIDE 1
#else
#define KALTO_SAMPLE_KERNELS_WIDE 0
#endif

namespace kalto
{
namespace
{
using Quantiser = SampleKernels::Quantiser;
using Sums = SampleKernels::Sums;

#if defined(__SSE2__)
// Two samples in SSE2 lanes (part of every x86-64); stores numToStore of them and returns how many
// of those clipped.
inline int quantisePair(const Quantiser& q, __m128d x, int* out, int numToStore) noexcept
{
    x = _mm_mul_pd(x, _mm_set1_pd(q.scale));
    x = _mm_and_pd(x, _mm_cmpord_pd(x, x)); // NaN -> +0
    const auto outside =
        _mm_or_pd(_mm_cmpge_pd(x, _mm_set1_pd(q.roundsAbove)), _mm_cmplt_pd(x, _mm_set1_pd(q.roundsBelow)));
    x = _mm_max_pd(_mm_min_pd(x, _mm_set1_pd(q.highest)), _mm_set1_pd(q.lowest));
    // Converts with the current rounding mode: to nearest, ties to even.
    const auto steps = _mm_sll_epi32(_mm_cvtpd_epi32(x), _mm_cvtsi32_si128(q.justify));
    if (numToStore == 2)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), steps);
    else
        *out = _mm_cvtsi128_si32(steps);
    const int mask = _mm_movemask_pd(outside);
    return (mask & 1) + (numToStore == 2 ? mask >> 1 : 0);
}

// Samples from s on, two at a time; an odd last sample goes through the same lanes with a silent
// partner, so every sample takes one path.
inline juce::int64 quantisePairs(const Quantiser& q, const double* in, int* out, int s,
                                 int numSamples) noexcept
{
    juce::int64 count = 0;
    for (; s + 2 <= numSamples; s += 2)
        count += quantisePair(q, _mm_loadu_pd(in + s), out + s, 2);
    if (s < numSamples)
        count += quantisePair(q, _mm_set_pd(0.0, in[s]), out + s, 1);
    return count;
}

juce::int64 quantiseBaseline(const Quantiser& q, const double* in, int* out, int numSamples) noexcept
{
    return quantisePairs(q, in, out, 0, numSamples);
}

// Partial sums in four two-lane registers each, frame i + 2l + k in lane k of register l: enough
// independent additions to hide their latency. The wide levels keep exactly these eight partials.
int sumBaseline(const double* x, int numFrames, double fullScale, Sums& sums) noexcept
{
    constexpr int lanes = 4;
    const __m128d signBit = _mm_set1_pd(-0.0), limit = _mm_set1_pd(fullScale);
    __m128d sq[lanes], s[lanes], pk[lanes];
    __m128i count = _mm_setzero_si128();
    for (int l = 0; l < lanes; ++l)
    {
        sq[l] = s[l] = _mm_setzero_pd();
        pk[l] = _mm_set1_pd(sums.loudest);
    }
    int i = 0;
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
    sums.squares = lane[0] + lane[1];
    _mm_store_pd(lane, sTotal);
    sums.plain = lane[0] + lane[1];
    _mm_store_pd(lane, pkTotal);
    sums.loudest = std::max(lane[0], lane[1]);
    alignas(16) juce::int64 counts[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(counts), count);
    sums.atFullScale = counts[0] + counts[1];
    return i;
}
#else
juce::int64 quantiseBaseline(const Quantiser& q, const double* in, int* out, int numSamples) noexcept
{
    juce::int64 clipped = 0;
    for (int s = 0; s < numSamples; ++s)
    {
        double v = in[s] * q.scale;
        if (v >= q.roundsAbove || v < q.roundsBelow)
            ++clipped;
        v = v != v ? 0.0 : juce::jlimit(q.lowest, q.highest, v);
        out[s] = (int)((juce::uint32)(juce::int32)std::nearbyint(v) << q.justify);
    }
    return clipped;
}

int sumBaseline(const double*, int, double, Sums& sums) noexcept
{
    sums.squares = sums.plain = 0.0;
    sums.atFullScale = 0;
    return 0;
}
#endif

int packNone(const int* const*, unsigned char*, int) noexcept
{
    return 0;
}

int unpackNone(const unsigned char*, double* const*, int) noexcept
{
    return 0;
}

#if KALTO_SAMPLE_KERNELS_WIDE
// Sums of the eight partials of the wide levels, held as sumBaseline()'s four registers r0 to r3 and
// paired as it pairs them: (r0 + r1) + (r2 + r3), then the two lanes.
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
// Eight samples at a time, the same operations as quantisePair().
[[gnu::target("avx512f")]] juce::int64 quantiseAvx512(const Quantiser& q, const double* in, int* out,
                                                      int numSamples) noexcept
{
    const __m512d scaleBy = _mm512_set1_pd(q.scale), above = _mm512_set1_pd(q.roundsAbove),
                  below = _mm512_set1_pd(q.roundsBelow), high = _mm512_set1_pd(q.highest),
                  low = _mm512_set1_pd(q.lowest);
    const __m128i shift = _mm_cvtsi32_si128(q.justify);
    juce::int64 count = 0;
    int s = 0;
    for (; s + 8 <= numSamples; s += 8)
    {
        __m512d x = _mm512_mul_pd(_mm512_loadu_pd(in + s), scaleBy);
        x = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(x, x, _CMP_ORD_Q), x); // NaN -> +0
        const auto outside =
            (unsigned)(_mm512_cmp_pd_mask(x, above, _CMP_GE_OS) | _mm512_cmp_pd_mask(x, below, _CMP_LT_OS));
        x = _mm512_max_pd(_mm512_min_pd(x, high), low);
        const __m256i steps = _mm256_sll_epi32(_mm512_cvtpd_epi32(x), shift);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + s), steps);
        count += __builtin_popcount(outside);
    }
    return count + quantisePairs(q, in, out, s, numSamples);
}

// Partials as sumBaseline() keeps them, in one 512-bit register: the same sums in the same places,
// so every sample joins the same partial sum in the same order.
[[gnu::target("avx512f")]] int sumAvx512(const double* x, int numFrames, double fullScale,
                                         Sums& sums) noexcept
{
    const __m512i magnitudeBits = _mm512_set1_epi64(0x7fffffffffffffffLL);
    const __m512d limit = _mm512_set1_pd(fullScale);
    __m512d sq = _mm512_setzero_pd(), s = _mm512_setzero_pd(), pk = _mm512_set1_pd(sums.loudest);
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
    sums.squares = reduce(r[0][0], r[0][1], r[0][2], r[0][3]);
    sums.plain = reduce(r[1][0], r[1][1], r[1][2], r[1][3]);
    sums.loudest = largest(r[2][0], r[2][1], r[2][2], r[2][3]);
    sums.atFullScale = count;
    return i;
}
#pragma GCC diagnostic pop

// Four samples at a time, the same operations as quantisePair().
[[gnu::target("avx2")]] juce::int64 quantiseAvx2(const Quantiser& q, const double* in, int* out,
                                                 int numSamples) noexcept
{
    const __m256d scaleBy = _mm256_set1_pd(q.scale), above = _mm256_set1_pd(q.roundsAbove),
                  below = _mm256_set1_pd(q.roundsBelow), high = _mm256_set1_pd(q.highest),
                  low = _mm256_set1_pd(q.lowest);
    const __m128i shift = _mm_cvtsi32_si128(q.justify);
    juce::int64 count = 0;
    int s = 0;
    for (; s + 4 <= numSamples; s += 4)
    {
        __m256d x = _mm256_mul_pd(_mm256_loadu_pd(in + s), scaleBy);
        x = _mm256_and_pd(x, _mm256_cmp_pd(x, x, _CMP_ORD_Q)); // NaN -> +0
        const auto outside =
            _mm256_or_pd(_mm256_cmp_pd(x, above, _CMP_GE_OS), _mm256_cmp_pd(x, below, _CMP_LT_OS));
        x = _mm256_max_pd(_mm256_min_pd(x, high), low);
        const __m128i steps = _mm_sll_epi32(_mm256_cvtpd_epi32(x), shift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + s), steps);
        count += __builtin_popcount((unsigned)_mm256_movemask_pd(outside));
    }
    return count + quantisePairs(q, in, out, s, numSamples);
}

// Four frames at a time: the 4 x 4 block is transposed into frames and each frame's low three bytes
// a sample are gathered into 12 bytes, stored as 16 bytes.
[[gnu::target("avx2")]] int packAvx2(const int* const* samples, unsigned char* out, int numFrames) noexcept
{
    const __m128i lowThreeBytes = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int f = 0;
    for (; f + 4 <= numFrames; f += 4)
    {
        __m128i channel[4];
        for (int c = 0; c < 4; ++c)
            channel[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples[c] + f));
        const __m128i ab01 = _mm_unpacklo_epi32(channel[0], channel[1]),
                      ab23 = _mm_unpackhi_epi32(channel[0], channel[1]),
                      cd01 = _mm_unpacklo_epi32(channel[2], channel[3]),
                      cd23 = _mm_unpackhi_epi32(channel[2], channel[3]);
        const __m128i frame[4] = {_mm_unpacklo_epi64(ab01, cd01), _mm_unpackhi_epi64(ab01, cd01),
                                  _mm_unpacklo_epi64(ab23, cd23), _mm_unpackhi_epi64(ab23, cd23)};
        for (int k = 0; k < 4; ++k, out += 12)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(frame[k], lowThreeBytes));
    }
    return f;
}

// Four frames at a time: each frame's samples are moved into the top three bytes of 32-bit lanes,
// widened and scaled exactly as the plain loop does, then the 4 x 4 block is transposed into the
// channels.
[[gnu::target("avx2")]] int unpackAvx2(const unsigned char* in, double* const* dest, int numFrames) noexcept
{
    const __m128i toTopBytes = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m256d scale = _mm256_set1_pd(1.0 / 2147483648.0);
    int f = 0;
    for (; f + 5 <= numFrames; f += 4, in += 48)
    {
        __m256d frame[4];
        for (int k = 0; k < 4; ++k)
        {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * k));
            frame[k] = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, toTopBytes)), scale);
        }
        const __m256d ac01 = _mm256_unpacklo_pd(frame[0], frame[1]),
                      bd01 = _mm256_unpackhi_pd(frame[0], frame[1]);
        const __m256d ac23 = _mm256_unpacklo_pd(frame[2], frame[3]),
                      bd23 = _mm256_unpackhi_pd(frame[2], frame[3]);
        _mm256_storeu_pd(dest[0] + f, _mm256_permute2f128_pd(ac01, ac23, 0x20));
        _mm256_storeu_pd(dest[1] + f, _mm256_permute2f128_pd(bd01, bd23, 0x20));
        _mm256_storeu_pd(dest[2] + f, _mm256_permute2f128_pd(ac01, ac23, 0x31));
        _mm256_storeu_pd(dest[3] + f, _mm256_permute2f128_pd(bd01, bd23, 0x31));
    }
    return f;
}

// Partials as sumBaseline() keeps them, in two 256-bit registers.
[[gnu::target("avx2")]] int sumAvx2(const double* x, int numFrames, double fullScale, Sums& sums) noexcept
{
    const __m256d signBit = _mm256_set1_pd(-0.0), limit = _mm256_set1_pd(fullScale);
    __m256d sq[2], s[2], pk[2];
    for (int h = 0; h < 2; ++h)
    {
        sq[h] = s[h] = _mm256_setzero_pd();
        pk[h] = _mm256_set1_pd(sums.loudest);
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
    sums.squares = reduce(_mm256_castpd256_pd128(sq[0]), _mm256_extractf128_pd(sq[0], 1),
                          _mm256_castpd256_pd128(sq[1]), _mm256_extractf128_pd(sq[1], 1));
    sums.plain = reduce(_mm256_castpd256_pd128(s[0]), _mm256_extractf128_pd(s[0], 1),
                        _mm256_castpd256_pd128(s[1]), _mm256_extractf128_pd(s[1], 1));
    sums.loudest = largest(_mm256_castpd256_pd128(pk[0]), _mm256_extractf128_pd(pk[0], 1),
                           _mm256_castpd256_pd128(pk[1]), _mm256_extractf128_pd(pk[1], 1));
    sums.atFullScale = count;
    return i;
}
#endif

struct Kernels
{
    juce::int64 (*quantise)(const Quantiser&, const double*, int*, int) noexcept;
    int (*pack)(const int* const*, unsigned char*, int) noexcept;
    int (*unpack)(const unsigned char*, double* const*, int) noexcept;
    int (*sum)(const double*, int, double, Sums&) noexcept;
};

constexpr Kernels baselineKernels{quantiseBaseline, packNone, unpackNone, sumBaseline};
#if KALTO_SAMPLE_KERNELS_WIDE
constexpr Kernels avx2Kernels{quantiseAvx2, packAvx2, unpackAvx2, sumAvx2};
// Every processor with AVX-512F has AVX2: the byte shuffles stay 128 bits wide.
constexpr Kernels avx512Kernels{quantiseAvx512, packAvx2, unpackAvx2, sumAvx512};
#endif

// The one place that picks kernels by level.
const Kernels& current() noexcept
{
#if KALTO_SAMPLE_KERNELS_WIDE
    switch (VectorKernels::getLevel())
    {
    case VectorKernels::Level::avx512:
        return avx512Kernels;
    case VectorKernels::Level::avx2:
        return avx2Kernels;
    case VectorKernels::Level::baseline:
        break;
    }
#endif
    return baselineKernels;
}
} // namespace

SampleKernels::Quantiser::Quantiser(int bits, bool leftJustified) noexcept
    : scale((double)(1 << (bits - 1))), highest(scale - 1.0), lowest(-scale), roundsAbove(scale - 0.5),
      roundsBelow(-scale - 0.5), justify(leftJustified ? 32 - bits : 0)
{
}

juce::int64 SampleKernels::quantise(const Quantiser& quantiser, const double* in, int* out,
                                    int numSamples) noexcept
{
    return current().quantise(quantiser, in, out, numSamples);
}

int SampleKernels::packFourChannels24(const int* const* samples, unsigned char* out, int numFrames) noexcept
{
    return current().pack(samples, out, numFrames);
}

int SampleKernels::unpackFourChannels24(const unsigned char* in, double* const* dest, int numFrames) noexcept
{
    return current().unpack(in, dest, numFrames);
}

int SampleKernels::sum(const double* x, int numFrames, double fullScale, Sums& sums) noexcept
{
    return current().sum(x, numFrames, fullScale, sums);
}
} // namespace kalto
