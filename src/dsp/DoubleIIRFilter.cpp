/*
 * Filters blocks through second-order sections, either one section at a time or as four channels
 * of two sections in lanes. On both paths an active section works on copies of its state while its
 * lock is held, and the result goes back through snapState. A section passes audio unchanged until
 * setCoefficients has been called once, after which it stays active.
 */
#include "DoubleIIRFilter.h"

#include "VectorKernels.h"

namespace juce
{
void DoubleIIRFilter::processSamples(double* samples, int numSamples) noexcept
{
    const SpinLock::ScopedLockType lock(processLock);
    filterLocked(samples, numSamples);
}

// The caller must hold processLock. processCascades already does, and juce::SpinLock is not
// re-entrant, so going through processSamples there would spin forever.
void DoubleIIRFilter::filterLocked(double* samples, int numSamples) noexcept
{
    if (!active)
        return;

    const double b0 = coefficients[0], b1 = coefficients[1], b2 = coefficients[2];
    const double a1 = coefficients[3], a2 = coefficients[4];
    double s1 = z1, s2 = z2;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = samples[i];
        const double out = b0 * x + s1;
        samples[i] = out;
        s1 = s2 + (b1 * x - a1 * out);
        s2 = b2 * x - a2 * out;
    }

    snapState(s1, s2);
}

void DoubleIIRFilter::snapState(double s1, double s2) noexcept
{
    // Snapping tiny state words to zero once per block keeps denormals out during silence.
    const double threshold = (double)1e-8f;
    // A value exactly at the threshold becomes zero too, and so does a NaN, for which both
    // comparisons are false, so a NaN state does not outlast its block.
    z1 = (s1 < -threshold || s1 > threshold) ? s1 : 0.0;
    z2 = (s2 < -threshold || s2 > threshold) ? s2 : 0.0;
}

void DoubleIIRFilter::processCascades(DoubleIIRFilter* firstSections, DoubleIIRFilter* secondSections,
                                      double* const* channels, int numSamples) noexcept
{
    constexpr int numLanes = 4;
    DoubleIIRFilter* stages[2] = {firstSections, secondSections};

    bool allActive = true;
    for (auto* stage : stages)
        for (int ch = 0; ch < numLanes; ++ch)
        {
            // Entered outside the short-circuited test below, so all eight locks are held whatever
            // allActive says, matching the unconditional exits at the end. The flag is read under
            // the lock, so the chosen path stays right for the whole block.
            stage[ch].processLock.enter();
            allActive = allActive && stage[ch].active;
        }

    if (allActive)
    {
        kalto::VectorKernels::BiquadLanes lanes[2];
        for (int s = 0; s < 2; ++s)
            for (int ch = 0; ch < numLanes; ++ch)
            {
                const auto& section = stages[s][ch];
                lanes[s].b0[ch] = section.coefficients[0];
                lanes[s].b1[ch] = section.coefficients[1];
                lanes[s].b2[ch] = section.coefficients[2];
                lanes[s].a1[ch] = section.coefficients[3];
                lanes[s].a2[ch] = section.coefficients[4];
                lanes[s].z1[ch] = section.z1;
                lanes[s].z2[ch] = section.z2;
            }

        kalto::VectorKernels::biquadCascade(lanes[0], lanes[1], channels, numSamples);

        for (int s = 0; s < 2; ++s)
            for (int ch = 0; ch < numLanes; ++ch)
                stages[s][ch].snapState(lanes[s].z1[ch], lanes[s].z2[ch]);
    }
    else
    {
        // An inactive section passes its samples unchanged, which no lane recurrence reproduces
        // for every input (0.0 + -0.0 is +0.0), so such a block runs section by section.
        for (int ch = 0; ch < numLanes; ++ch)
            for (auto* stage : stages)
                stage[ch].filterLocked(channels[ch], numSamples);
    }

    for (int s = 1; s >= 0; --s)
        for (int ch = numLanes - 1; ch >= 0; --ch)
            stages[s][ch].processLock.exit();
}

// Leaves z1 and z2 alone, so a running filter carries its past into the new coefficients.
void DoubleIIRFilter::setCoefficients(double b0, double b1, double b2, double a1, double a2) noexcept
{
    const SpinLock::ScopedLockType lock(processLock);
    coefficients[0] = b0;
    coefficients[1] = b1;
    coefficients[2] = b2;
    coefficients[3] = a1;
    coefficients[4] = a2;
    active = true;
}

void DoubleIIRFilter::resetState() noexcept
{
    const SpinLock::ScopedLockType lock(processLock);
    z1 = 0.0;
    z2 = 0.0;
}
} // namespace juce
