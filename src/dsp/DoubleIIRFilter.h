#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
// One second-order section in transposed direct form II: single-precision coefficients, double
// state and samples. Each section guards its coefficients and state with its own spin lock, held
// for one block at a time, so a coefficient load or reset from preparation never meets a
// half-filtered block.
class DoubleIIRFilter
{
public:
    // audio thread
    void processSamples(double* samples, int numSamples) noexcept;
    // message thread, or the audio thread between blocks
    void setCoefficients(float b0, float b1, float b2, float a1, float a2) noexcept;
    // message thread, or the audio thread between blocks
    void resetState() noexcept;

    bool isActive() const noexcept { return active; }
    double getZ1() const noexcept { return z1; }
    double getZ2() const noexcept { return z2; }
    const float* getCoefficients() const noexcept { return coefficients; }

private:
    SpinLock processLock;
    float coefficients[5] = {};
    double z1 = 0.0;
    double z2 = 0.0;
    bool active = false;
};
} // namespace juce
