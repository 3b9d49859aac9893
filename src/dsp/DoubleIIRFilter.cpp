#include "DoubleIIRFilter.h"

namespace juce
{
void DoubleIIRFilter::processSamples(double* samples, int numSamples) noexcept
{
    const SpinLock::ScopedLockType lock(processLock);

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

    // Snapping tiny state words to zero once per block keeps denormals out during silence.
    const double threshold = (double)1e-8f;
    z1 = (s1 < -threshold || s1 > threshold) ? s1 : 0.0;
    z2 = (s2 < -threshold || s2 > threshold) ? s2 : 0.0;
}

void DoubleIIRFilter::setCoefficients(float b0, float b1, float b2, float a1, float a2) noexcept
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
