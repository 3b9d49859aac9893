#pragma once

#include <juce_core/juce_core.h>

namespace kalto
{
// The converter's loops over every sample of a file, in vector lanes: quantising the output,
// packing and unpacking four-channel 24-bit frames, and the sums of the capsule statistics. One
// table of kernels per level of VectorKernels, chosen in one place; every level gives the same
// results bit for bit, as each lane performs the scalar operations of its own sample (and the sums
// keep the same partial sums in the same places).
//
// Any thread; the kernels hold no state.
class SampleKernels
{
public:
    // Rounding to the steps of a bits-deep integer format: to the nearest step (ties to even, the
    // default rounding mode), clipped to the format's range, NaN to 0. With leftJustified the steps
    // are shifted to the top of 32 bits, as the framework's writers expect integer samples.
    // A sample counts as clipped when it rounds outside the range, which is decided on the unrounded
    // value: scale - 0.5 rounds up to scale, -scale - 0.5 to -scale. Clipping before rounding gives
    // the same steps as clipping after, since the limits are whole steps.
    struct Quantiser
    {
        Quantiser(int bits, bool leftJustified) noexcept;

        double scale, highest, lowest, roundsAbove, roundsBelow;
        int justify;
    };

    // Sums of one channel's block: squares, plain sum, the peak magnitude (seeded by the caller with
    // the peak so far; a NaN sample leaves it as it was) and the samples at or above fullScale.
    struct Sums
    {
        double squares = 0.0, plain = 0.0, loudest = 0.0;
        juce::int64 atFullScale = 0;
    };

    // Quantises in[0, numSamples) into out; returns how many samples clipped.
    static juce::int64 quantise(const Quantiser& quantiser, const double* in, int* out,
                                int numSamples) noexcept;

    // Packs channels 0 to 3 of integer steps into 12-byte little-endian frames from out on. Returns
    // the frames packed, from the first on; the caller packs the rest. Stores up to 4 bytes past the
    // last frame packed, which the next frame or the caller's slack must take.
    static int packFourChannels24(const int* const* samples, unsigned char* out, int numFrames) noexcept;

    // Unpacks 12-byte frames of four 24-bit channels into doubles (step / 2^23, exact). Returns the
    // frames done, from the first on; the caller does the rest. Reads up to 4 bytes past a frame, so
    // it never does the last one.
    static int unpackFourChannels24(const unsigned char* in, double* const* dest, int numFrames) noexcept;

    // Sums x[0, done) into sums (overwriting its sums, keeping its peak as the seed) and returns
    // done; the caller adds the frames from done on, in order, to the same figures.
    static int sum(const double* x, int numFrames, double fullScale, Sums& sums) noexcept;
};
} // namespace kalto
