#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
// One second-order section in transposed direct form II, in double precision (up to 192 kHz the
// chain loads single-precision values; see ABConversionChain::designLowCut). Blocks are filtered
// on the processing thread, while preparation may load coefficients or clear the state from
// another thread: each section guards its coefficients and state with its own spin lock, held for
// one block at a time, so a load or reset never meets a half-filtered block.
class DoubleIIRFilter
{
public:
    void processSamples(double* samples, int numSamples) noexcept;
    // Channel ch of four passes through firstSections[ch], then secondSections[ch],
    // in place, with exactly the result of calling processSamples on each section in that order.
    // The four channels' recurrences run side by side in vector lanes. All eight locks are held for
    // the block, always taken in the same order; every other user takes one lock at a time, so
    // this cannot deadlock.
    static void processCascades(DoubleIIRFilter* firstSections, DoubleIIRFilter* secondSections,
                                double* const* channels, int numSamples) noexcept;
    void setCoefficients(double b0, double b1, double b2, double a1, double a2) noexcept;
    void resetState() noexcept;

    bool isActive() const noexcept { return active; }
    double getZ1() const noexcept { return z1; }
    double getZ2() const noexcept { return z2; }
    const double* getCoefficients() const noexcept { return coefficients; }

private:
    void filterLocked(double* samples, int numSamples) noexcept;
    void snapState(double s1, double s2) noexcept;

    SpinLock processLock;
    double coefficients[5] = {};
    double z1 = 0.0;
    double z2 = 0.0;
    bool active = false;
};
} // namespace juce
