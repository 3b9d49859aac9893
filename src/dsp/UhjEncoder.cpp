/*
 * Turns horizontal B-format into two-channel UHJ, one part of a block at a time. prepare derives
 * the coefficients and sizes three scratch buffers; process mixes W, X and Y into them, runs one
 * all-pass chain over each and combines the results into left and right. prepare has to come
 * before process, because blockSize starts at 0 and the loop in process advances by it.
 */
#include "UhjEncoder.h"

#include "PhaseDifferencePrototype.h"

#include <algorithm>
#include <cmath>

namespace kalto
{
double UhjEncoder::highestHz(double sampleRate) noexcept
{
    // At 44.1 kHz the third gives 14.7 kHz; from 60 kHz upwards the 20 kHz limit applies.
    return std::min(sampleRate / 3.0, 20000.0);
}

void UhjEncoder::designNetwork(double sampleRate, std::vector<double>& reference,
                               std::vector<double>& quadrature)
{
    namespace prototype = phase_difference_prototype;
    const double pi = 3.141592653589793;
    // The bilinear transform s = (1 - 1/z) / (1 + 1/z) puts digital frequency f at tan(pi f / fs).
    const double low = std::tan(pi * lowestHz / sampleRate);
    const double high = std::tan(pi * highestHz(sampleRate) / sampleRate);
    // The geometric mean lies equally far from both edges on a logarithmic scale.
    const double centre = std::sqrt(low * high);

    reference.clear();
    quadrature.clear();
    for (int i = 0; i < prototype::numPoles; ++i)
    {
        // (p - s)/(p + s) becomes (c + 1/z)/(1 + c/z) with c = (p - 1)/(p + 1).
        const double p = prototype::poles[i] * centre;
        // For a positive p, c lies between -1 and 1, which keeps the section's pole, at z = -c,
        // inside the unit circle; p = 3 gives 0.5.
        const double c = (p - 1.0) / (p + 1.0);
        (i % 2 == 0 ? reference : quadrature).push_back(c);
    }
}

void UhjEncoder::prepare(double sampleRate, int maximumBlockSize)
{
    std::vector<double> reference, quadratureCoefficients;
    designNetwork(sampleRate, reference, quadratureCoefficients);
    sumChain.setCoefficients(reference);
    leftRightChain.setCoefficients(reference);
    quadratureChain.setCoefficients(quadratureCoefficients);

    // At least 1, so that the loop in process moves forward.
    blockSize = std::max(1, maximumBlockSize);
    sum.assign((size_t)blockSize, 0.0);
    leftRight.assign((size_t)blockSize, 0.0);
    quadrature.assign((size_t)blockSize, 0.0);
}

void UhjEncoder::reset() noexcept
{
    sumChain.reset();
    leftRightChain.reset();
    quadratureChain.reset();
}

void UhjEncoder::process(const double* w, const double* x, const double* y, double* left, double* right,
                         int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min(blockSize, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            // Inputs are read into the scratch buffers before the second loop writes any output,
            // which is what lets left and right share memory with w, x or y.
            const double wi = w[start + i], xi = x[start + i], yi = y[start + i];
            sum[(size_t)i] = 0.9397 * wi + 0.1856 * xi;
            quadrature[(size_t)i] = -0.3420 * wi + 0.5099 * xi;
            leftRight[(size_t)i] = 0.6555 * yi;
        }
        sumChain.process(sum.data(), n);
        quadratureChain.process(quadrature.data(), n);
        leftRightChain.process(leftRight.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const double s = sum[(size_t)i];
            const double d = quadrature[(size_t)i] + leftRight[(size_t)i];
            left[start + i] = 0.5 * (s + d);
            right[start + i] = 0.5 * (s - d);
        }
    }
}
} // namespace kalto
