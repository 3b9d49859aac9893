/*
 * Filters, scales and combines blocks of doubles with vector code picked at run time. Templates
 * hold the arithmetic once, and thin wrappers instantiate them for each instruction set. The
 * public methods choose a wrapper through getLevel, which takes the lower of the level detected at
 * load and an atomic cap. Samples that fill no whole vector go through scalar loops with the same
 * operations in the same order, so a result does not depend on where in a block it falls. Filter
 * state stays in the caller's BiquadLanes.
 */
#include "VectorKernels.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
// Run-time selection exists on x86 alone; elsewhere the wider wrappers are not compiled and the
// public methods go straight to their baseline.
#define KALTO_X86_DISPATCH 1
#else
#define KALTO_X86_DISPATCH 0
#endif

namespace kalto
{
namespace
{
// GCC vector extensions: element-wise operations, each with the rounding of the scalar operation.
template <int lanes> struct Lanes
{
    // vector_size counts bytes, so four lanes make a 32-byte vector.
    typedef double type __attribute__((vector_size(lanes * sizeof(double))));
};

// Vectors are only ever held in locals of always-inlined functions, so no vector crosses a call
// whose ABI differs between instruction sets.
template <typename V> [[gnu::always_inline]] inline void load(V& v, const double* p) noexcept
{
    // memcpy asks for no alignment, so p may point at any double. The convolution needs this, as
    // its read position moves by one sample per tap.
    std::memcpy(&v, p, sizeof(V));
}

template <typename V> [[gnu::always_inline]] inline void store(double* p, const V& v) noexcept
{
    std::memcpy(p, &v, sizeof(V));
}

// Outputs below `end`, from the top down, in blocks of lanes * groups: each accumulator holds `lanes`
// consecutive outputs, and `groups` independent accumulators keep the adders busy. Working down
// means that in place (out == x) every input is read before its slot is overwritten. Returns the
// lowest output computed.
template <typename V, int groups>
[[gnu::always_inline]] inline int convolveBlocks(const double* coefficients, int numTaps, const double* x,
                                                 double* out, int end) noexcept
{
    constexpr int lanes = (int)(sizeof(V) / sizeof(double));
    constexpr int width = lanes * groups;

    // Here end is the number of outputs still to compute. With 100 outputs and a width of 32 the
    // passes cover 68 to 99, 36 to 67 and 4 to 35, and 4 is returned for the next stage.
    for (; end >= width; end -= width)
    {
        const int i = end - width;
        V acc[groups];
#pragma GCC unroll 16
        for (int g = 0; g < groups; ++g)
            acc[g] = V{};

        // With the taps in the outer loop, each step adds one product to every accumulator, and
        // those additions do not wait for one another. Each lane still sums its own products in
        // ascending k.
        for (int k = 0; k < numTaps; ++k)
        {
            const double c = coefficients[k];
#pragma GCC unroll 16
            for (int g = 0; g < groups; ++g)
            {
                V v;
                // Lane j of group g belongs to output i + g * lanes + j and needs the input k
                // samples before it. With i = 4, four lanes, g = 1 and k = 2, this loads x[6] to
                // x[9] for outputs 8 to 11.
                load(v, x + i + g * lanes - k);
                acc[g] += v * c;
            }
        }

#pragma GCC unroll 16
        // Stored only after the last tap: when out is x, these slots are also inputs to other
        // outputs of the same block.
        for (int g = 0; g < groups; ++g)
            store(out + i + g * lanes, acc[g]);
    }
    return end;
}

// Finishes the outputs that fill no vector, again from the top down, so that in place x[i - k] has
// not been overwritten when it is read.
[[gnu::always_inline]] inline void convolveScalar(const double* coefficients, int numTaps, const double* x,
                                                  double* out, int end) noexcept
{
    for (int i = end - 1; i >= 0; --i)
    {
        double y = 0.0;
        for (int k = 0; k < numTaps; ++k)
            y += coefficients[k] * x[i - k];
        out[i] = y;
    }
}

// Goes from the widest blocks down to single outputs, each stage taking over the end that the one
// before it returned. With 8 lanes and 8 groups, 100 outputs split into one block of 64, one of 32
// from the 4-group stage, nothing at 16 or 8, and 4 scalar outputs.
template <int lanes, int groups>
[[gnu::always_inline]] inline void convolveWith(const double* coefficients, int numTaps, const double* x,
                                                double* out, int numOutputs) noexcept
{
    using V = typename Lanes<lanes>::type;
    // Narrower blocks only for what is left over; fewer accumulators wait longer on the adder.
    int end = convolveBlocks<V, groups>(coefficients, numTaps, x, out, numOutputs);
    // A first stage of 4 groups would already leave fewer than 4 * lanes outputs, so repeating
    // that size would find no work.
    if constexpr (groups > 4)
        end = convolveBlocks<V, 4>(coefficients, numTaps, x, out, end);
    end = convolveBlocks<V, 2>(coefficients, numTaps, x, out, end);
    end = convolveBlocks<V, 1>(coefficients, numTaps, x, out, end);
    convolveScalar(coefficients, numTaps, x, out, end);
}

// Coefficients and state are copied into locals, so the loop need not reload or store them around
// each write through the channel pointers. V must have four lanes to match the fields of
// BiquadLanes. Because both sections are loaded before the loop and stored after it, first and
// second must be separate objects.
template <typename V>
[[gnu::always_inline]] inline void cascadeLanes(VectorKernels::BiquadLanes& first,
                                                VectorKernels::BiquadLanes& second, double* const* channels,
                                                int numSamples) noexcept
{
    V b0, b1, b2, a1, a2, z1, z2;
    load(b0, first.b0), load(b1, first.b1), load(b2, first.b2), load(a1, first.a1), load(a2, first.a2);
    load(z1, first.z1), load(z2, first.z2);
    V d0, d1, d2, e1, e2, w1, w2;
    load(d0, second.b0), load(d1, second.b1), load(d2, second.b2), load(e1, second.a1), load(e2, second.a2);
    load(w1, second.z1), load(w2, second.z2);

    double* c0 = channels[0];
    double* c1 = channels[1];
    double* c2 = channels[2];
    double* c3 = channels[3];

    for (int i = 0; i < numSamples; ++i)
    {
        // Channel ch occupies lane ch, so the four recurrences advance together without mixing.
        const V x = {c0[i], c1[i], c2[i], c3[i]};

        // The order of these three lines matters: y needs the old z1, and z1 needs the old z2.
        // With b0 = b1 = 0.5, the other coefficients 0 and a cleared state, the inputs 1, 0 give
        // the outputs 0.5, 0.5.
        const V y = b0 * x + z1;
        z1 = z2 + (b1 * x - a1 * y);
        z2 = b2 * x - a2 * y;

        // The second section takes y within the same sample, so chaining the two adds no delay of
        // its own.
        const V out = d0 * y + w1;
        w1 = w2 + (d1 * y - e1 * out);
        w2 = d2 * y - e2 * out;

        c0[i] = out[0];
        c1[i] = out[1];
        c2[i] = out[2];
        c3[i] = out[3];
    }

    // Handing the state back lets the next call continue the signal where this one stopped.
    store(first.z1, z1), store(first.z2, z2);
    store(second.z1, w1), store(second.z2, w2);
}

// Element-wise loops: each element takes exactly the scalar operations, whatever the lane count.
template <typename V>
[[gnu::always_inline]] inline void scaleLanes(const double* in, double* out, double gain, int n) noexcept
{
    constexpr int lanes = (int)(sizeof(V) / sizeof(double));
    int i = 0;
    // Only whole vectors are taken here: with n = 10 and four lanes, elements 0 to 7, leaving 8
    // and 9 to the scalar loop.
    for (; i + lanes <= n; i += lanes)
    {
        V x;
        load(x, in + i);
        // Adding zero is not redundant: an input of 0.0 with a gain of -1 gives -0.0, which the
        // addition turns into +0.0.
        store(out + i, V{} + x * gain);
    }
    for (; i < n; ++i)
        out[i] = 0.0 + gain * in[i];
}

template <typename V>
[[gnu::always_inline]] inline void sumAndDifferenceLanes(double* a, double* b, double* c, double* d,
                                                         int n) noexcept
{
    constexpr int lanes = (int)(sizeof(V) / sizeof(double));
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        V sa, sb, sc, sd;
        // All four signals are loaded before the first store, since every result depends on all of
        // them and overwrites one. The inputs 1, 2, 3, 4 become 10, -4, -2, 0.
        load(sa, a + i), load(sb, b + i), load(sc, c + i), load(sd, d + i);
        // Each of these is the first step of two results, so sharing it saves work without
        // changing a rounding. Regrouping the later additions would change the last bits.
        const V sum = sa + sb, difference = sa - sb;
        store(a + i, (sum + sc) + sd);
        store(b + i, (sum - sc) - sd);
        store(c + i, (difference + sc) - sd);
        store(d + i, (difference - sc) + sd);
    }
    for (; i < n; ++i)
    {
        const double sa = a[i], sb = b[i], sc = c[i], sd = d[i];
        a[i] = ((sa + sb) + sc) + sd;
        b[i] = ((sa + sb) - sc) - sd;
        c[i] = ((sa - sb) + sc) - sd;
        d[i] = ((sa - sb) - sc) + sd;
    }
}

// Complex numbers interleaved (real, imaginary): a vector of `lanes` doubles holds lanes / 2 of
// them. The products' parts are formed as the scalar loop forms them, then regrouped by shuffles.
// Vectors go by reference: one passed or returned by value would change the calling convention
// between instruction sets.
template <int lanes> struct ComplexShuffles;
// One specialisation per lane count, because the shuffle indices must be compile-time constants.
// Indices below the lane count pick from the first argument, the others from the second.
template <> struct ComplexShuffles<2>
{
    template <typename V> [[gnu::always_inline]] static void swapParts(const V& v, V& out)
    {
        out = __builtin_shufflevector(v, v, 1, 0);
    }
    template <typename V>
    [[gnu::always_inline]] static void regroup(const V& a, const V& b, V& firsts, V& seconds)
    {
        // For one complex number, firsts collects the leading product of a and of b, and seconds
        // the trailing ones.
        firsts = __builtin_shufflevector(a, b, 0, 2);
        seconds = __builtin_shufflevector(a, b, 1, 3);
    }
};
template <> struct ComplexShuffles<4>
{
    template <typename V> [[gnu::always_inline]] static void swapParts(const V& v, V& out)
    {
        out = __builtin_shufflevector(v, v, 1, 0, 3, 2);
    }
    template <typename V>
    [[gnu::always_inline]] static void regroup(const V& a, const V& b, V& firsts, V& seconds)
    {
        // With a = (a0, a1, a2, a3) and b likewise, firsts is (a0, b0, a2, b2) and seconds is (a1,
        // b1, a3, b3), so each pair stays in the position of its complex number.
        firsts = __builtin_shufflevector(a, b, 0, 4, 2, 6);
        seconds = __builtin_shufflevector(a, b, 1, 5, 3, 7);
    }
};
template <> struct ComplexShuffles<8>
{
    template <typename V> [[gnu::always_inline]] static void swapParts(const V& v, V& out)
    {
        out = __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
    }
    template <typename V>
    [[gnu::always_inline]] static void regroup(const V& a, const V& b, V& firsts, V& seconds)
    {
        // The same pattern for four complex numbers; b's elements start at index 8.
        firsts = __builtin_shufflevector(a, b, 0, 8, 2, 10, 4, 12, 6, 14);
        seconds = __builtin_shufflevector(a, b, 1, 9, 3, 11, 5, 13, 7, 15);
    }
};

// Sums over all channels for one vector of bins before storing it, so out is written once per bin
// and needs no clearing beforehand.
template <int lanes>
[[gnu::always_inline]] inline void complexMultiplyAccumulateLanes(const double* const* x,
                                                                  const double* const* f, int numChannels,
                                                                  double* out, int numBins) noexcept
{
    using V = typename Lanes<lanes>::type;
    using Shuffles = ComplexShuffles<lanes>;
    // Holds -1 in the real lanes and 1 in the imaginary ones, so a single addition subtracts in
    // the former and adds in the latter. Multiplying by either is exact and brings in no extra
    // rounding.
    V negateReal;
    for (int j = 0; j < lanes; ++j)
        negateReal[j] = j % 2 == 0 ? -1.0 : 1.0;
    // Counts doubles, not bins: 5 bins make n = 10, of which eight lanes take bins 0 to 3 and the
    // scalar loop bin 4.
    const int n = 2 * numBins;
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        V sum{};
        for (int c = 0; c < numChannels; ++c)
        {
            V xv, fv, fSwapped, firsts, seconds;
            load(xv, x[c] + i), load(fv, f[c] + i);
            // (xr fr, xi fi) and (xr fi, xi fr) per number; the real part is the difference of the
            // first pair, the imaginary part the sum of the second.
            Shuffles::swapParts(fv, fSwapped);
            const V straight = xv * fv, crossed = xv * fSwapped;
            Shuffles::regroup(straight, crossed, firsts, seconds);
            // For (1 + 2i)(3 + 4i), straight is (3, 8) and crossed is (4, 6), so firsts is (3, 4),
            // seconds is (8, 6) and the sum gains (-5, 10).
            sum = sum + (firsts + seconds * negateReal);
        }
        store(out + i, sum);
    }
    // The lane counts are even, so i still points at a real part here.
    for (; i < n; i += 2)
    {
        double re = 0.0, im = 0.0;
        for (int c = 0; c < numChannels; ++c)
        {
            re += x[c][i] * f[c][i] - x[c][i + 1] * f[c][i + 1];
            im += x[c][i] * f[c][i + 1] + x[c][i + 1] * f[c][i];
        }
        out[i] = re;
        out[i + 1] = im;
    }
}

void convolveBaseline(const double* coefficients, int numTaps, const double* x, double* out,
                      int numOutputs) noexcept
{
    convolveWith<2, 6>(coefficients, numTaps, x, out, numOutputs);
}

// Uses four lanes here too, because BiquadLanes is laid out for four; the compiler splits the
// vectors where the registers are narrower.
void cascadeBaseline(VectorKernels::BiquadLanes& first, VectorKernels::BiquadLanes& second,
                     double* const* channels, int numSamples) noexcept
{
    cascadeLanes<Lanes<4>::type>(first, second, channels, numSamples);
}

#if KALTO_X86_DISPATCH
// "avx2" and "avx512f" do not include "fma": the kernels must never fuse a multiply into an add.
[[gnu::target("avx2")]] void convolveAvx2(const double* coefficients, int numTaps, const double* x,
                                          double* out, int numOutputs) noexcept
{
    convolveWith<4, 8>(coefficients, numTaps, x, out, numOutputs);
}

// The same template as the baseline; being always inlined, it is compiled here with AVX2
// instructions.
[[gnu::target("avx2")]] void cascadeAvx2(VectorKernels::BiquadLanes& first,
                                         VectorKernels::BiquadLanes& second, double* const* channels,
                                         int numSamples) noexcept
{
    cascadeLanes<Lanes<4>::type>(first, second, channels, numSamples);
}

[[gnu::target("avx2")]] void scaleAvx2(const double* in, double* out, double gain, int n) noexcept
{
    scaleLanes<Lanes<4>::type>(in, out, gain, n);
}

[[gnu::target("avx2")]] void sumAndDifferenceAvx2(double* a, double* b, double* c, double* d, int n) noexcept
{
    sumAndDifferenceLanes<Lanes<4>::type>(a, b, c, d, n);
}

[[gnu::target("avx2")]] void complexMultiplyAccumulateAvx2(const double* const* x, const double* const* f,
                                                           int numChannels, double* out, int numBins) noexcept
{
    complexMultiplyAccumulateLanes<4>(x, f, numChannels, out, numBins);
}

[[gnu::target("avx512f")]] void complexMultiplyAccumulateAvx512(const double* const* x,
                                                                const double* const* f, int numChannels,
                                                                double* out, int numBins) noexcept
{
    complexMultiplyAccumulateLanes<8>(x, f, numChannels, out, numBins);
}

// Each full block yields 64 outputs, against 32 with AVX2 and 12 at the baseline.
[[gnu::target("avx512f")]] void convolveAvx512(const double* coefficients, int numTaps, const double* x,
                                               double* out, int numOutputs) noexcept
{
    convolveWith<8, 8>(coefficients, numTaps, x, out, numOutputs);
}
#endif

// Tests the widest set first, since a processor with AVX-512 also reports AVX2 and would otherwise
// stop there.
VectorKernels::Level detectLevel() noexcept
{
#if KALTO_X86_DISPATCH
    // libgcc's checks include the operating system's support for the wider registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return VectorKernels::Level::avx512;
    if (__builtin_cpu_supports("avx2"))
        return VectorKernels::Level::avx2;
#endif
    return VectorKernels::Level::baseline;
}

// Starts at the highest level, so it restricts nothing until limitLevel lowers it. It is atomic
// because one thread may set it while another runs a kernel.
std::atomic<int> levelCap{(int)VectorKernels::Level::avx512};

// Detected while the library loads, so the audio thread never meets a first-use guard. Read
// before that (from another file's static initialisation) it is still zero: the baseline.
const VectorKernels::Level supportedLevel = detectLevel();
} // namespace

VectorKernels::Level VectorKernels::getSupportedLevel() noexcept
{
    return supportedLevel;
}

VectorKernels::Level VectorKernels::getLevel() noexcept
{
    // Relaxed order is enough: the cap guards no other data, and a kernel that still sees the old
    // value computes the same results.
    const int cap = levelCap.load(std::memory_order_relaxed);
    const int supported = (int)getSupportedLevel();
    // Taking the smaller number works because Level lists its values from narrowest to widest; a
    // new level must keep that order.
    return (Level)(cap < supported ? cap : supported);
}

void VectorKernels::limitLevel(Level maximum) noexcept
{
    levelCap.store((int)maximum, std::memory_order_relaxed);
}

void VectorKernels::convolve(const double* coefficients, int numTaps, const double* x, double* out,
                             int numOutputs) noexcept
{
#if KALTO_X86_DISPATCH
    // The level is read once per call, so a cap changed meanwhile takes effect from the next call.
    switch (getLevel())
    {
    case Level::avx512:
        convolveAvx512(coefficients, numTaps, x, out, numOutputs);
        return;
    case Level::avx2:
        convolveAvx2(coefficients, numTaps, x, out, numOutputs);
        return;
    case Level::baseline:
        break;
    }
#endif
    convolveBaseline(coefficients, numTaps, x, out, numOutputs);
}

void VectorKernels::scaleFromZero(const double* in, double* out, double gain, int numSamples) noexcept
{
#if KALTO_X86_DISPATCH
    // The avx512 level also lands here, as scaling has no wider variant.
    if (getLevel() != Level::baseline)
        return scaleAvx2(in, out, gain, numSamples);
#endif
    scaleLanes<Lanes<2>::type>(in, out, gain, numSamples);
}

void VectorKernels::sumAndDifference(double* a, double* b, double* c, double* d, int numSamples) noexcept
{
#if KALTO_X86_DISPATCH
    if (getLevel() != Level::baseline)
        return sumAndDifferenceAvx2(a, b, c, d, numSamples);
#endif
    sumAndDifferenceLanes<Lanes<2>::type>(a, b, c, d, numSamples);
}

void VectorKernels::biquadCascade(BiquadLanes& first, BiquadLanes& second, double* const* channels,
                                  int numSamples) noexcept
{
#if KALTO_X86_DISPATCH
    // Four channels fill one AVX2 register exactly, so the avx512 level shares this path.
    if (getLevel() != Level::baseline)
    {
        cascadeAvx2(first, second, channels, numSamples);
        return;
    }
#endif
    cascadeBaseline(first, second, channels, numSamples);
}
void VectorKernels::complexMultiplyAccumulate(const double* const* x, const double* const* f, int numChannels,
                                              double* out, int numBins) noexcept
{
#if KALTO_X86_DISPATCH
    switch (getLevel())
    {
    case Level::avx512:
        return complexMultiplyAccumulateAvx512(x, f, numChannels, out, numBins);
    case Level::avx2:
        return complexMultiplyAccumulateAvx2(x, f, numChannels, out, numBins);
    case Level::baseline:
        break;
    }
#endif
    // Two lanes hold one complex number, so the vector loop covers every bin and leaves the scalar
    // loop nothing.
    complexMultiplyAccumulateLanes<2>(x, f, numChannels, out, numBins);
}
} // namespace kalto
