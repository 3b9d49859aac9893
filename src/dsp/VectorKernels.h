#pragma once

namespace kalto
{
// The inner loops of the correction filters and the low-cut sections, run in vector lanes. Every
// lane performs exactly the scalar sequence of roundings of its own output: the FIR computes several
// consecutive outputs side by side, each summed from 0.0 in ascending tap order, and the sections
// run the four channels' recurrences side by side. Results are therefore bit-identical to the plain
// loops whatever vector width the processor offers. Multiplications and additions stay separate
// (no fused multiply-add), since fusing changes the rounding.
//
// The widest instruction set the processor and operating system support is chosen at run time.
class VectorKernels
{
public:
    enum class Level
    {
        baseline, // the architecture's baseline (SSE2 on x86-64)
        avx2,
        avx512
    };

    // Four second-order sections in transposed direct form II, one per lane; each field holds one
    // value per lane, in the sections' own precision (single-precision designs widened to double up
    // to 192 kHz, double-precision designs above).
    struct BiquadLanes
    {
        double b0[4], b1[4], b2[4], a1[4], a2[4];
        double z1[4], z2[4];
    };

    // any thread: the level the kernels use now.
    static Level getLevel() noexcept;
    // any thread (tests and benchmarks): caps the level, so that narrower paths can be exercised on
    // a wide machine; a cap above what the machine supports has no effect.
    static void limitLevel(Level maximum) noexcept;
    // any thread
    static Level getSupportedLevel() noexcept;

    // audio thread: out[i] = sum over k from 0 to numTaps - 1 of coefficients[k] * x[i - k], for i from
    // 0 to numOutputs - 1, accumulated from 0.0 in ascending k; x[-(numTaps - 1)] to
    // x[numOutputs - 1] must be readable. `out` may be `x` itself (the outputs are computed from
    // the last down, so no input is overwritten before it has been read), but no other overlap.
    static void convolve(const double* coefficients, int numTaps, const double* x, double* out,
                         int numOutputs) noexcept;

    // audio thread: out[i] = 0.0 + gain * in[i] (so -0.0 products come out as +0.0); out may be in.
    static void scaleFromZero(const double* in, double* out, double gain, int numSamples) noexcept;

    // audio thread: the four capsule signals a, b, c, d become, in place, ((a + b) + c) + d,
    // ((a + b) - c) - d, ((a - b) + c) - d and ((a - b) - c) + d.
    static void sumAndDifference(double* a, double* b, double* c, double* d, int numSamples) noexcept;

    // audio thread: channel ch of four passes through section ch of `first`, then section ch of
    // `second`, in place; the state words are updated (without any snapping).
    static void biquadCascade(BiquadLanes& first, BiquadLanes& second, double* const* channels,
                              int numSamples) noexcept;

    // any thread: the sum over channels of spectra multiplied bin by bin. Each array holds numBins
    // complex numbers as (real, imaginary) pairs; out[k] is accumulated from 0.0 in ascending
    // channel order, each product formed as (xr fr - xi fi, xr fi + xi fr). out may not overlap x or f.
    static void complexMultiplyAccumulate(const double* const* x, const double* const* f, int numChannels,
                                          double* out, int numBins) noexcept;
};
} // namespace kalto
