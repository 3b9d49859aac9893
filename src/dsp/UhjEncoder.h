#pragma once

#include "AllPassChain.h"

#include <vector>

namespace kalto
{
// Two-channel UHJ from horizontal first-order B-format with FuMa weighting (W at -3 dB):
//     S = 0.9397 W + 0.1856 X
//     D = j (-0.3420 W + 0.5099 X) + 0.6555 Y
//     L = (S + D) / 2,  R = (S - D) / 2
// where j is a 90-degree phase lead. A pair of all-pass chains supplies it: every term passes through
// the reference chain except the j term, which passes through the quadrature chain instead. Both
// chains are all-pass, so L and R keep the input's level at every frequency and share one phase
// response apart from the 90 degrees; there is no delay to compensate.
//
// The 90 degrees hold within PhaseDifferencePrototype's worst error (0.18 degrees) from lowestHz to
// highestHz(rate): 40 Hz to 16 kHz at 48 kHz. Outside that band it falls towards 0 degrees at DC
// and at Nyquist.
//
// Used by one thread at a time: prepare allocates, reset and process do not.
class UhjEncoder
{
public:
    static constexpr double lowestHz = 40.0;
    // The top of the band held to 90 degrees: a third of the sample rate, at most 20 kHz.
    static double highestHz(double sampleRate) noexcept;

    // The section coefficients of the reference and quadrature chains for a sample rate: the
    // prototype scaled to the band's pre-warped edges and mapped by the bilinear transform.
    static void designNetwork(double sampleRate, std::vector<double>& reference,
                              std::vector<double>& quadrature);

    // Allocates the working buffers and designs the chains; clears the state.
    void prepare(double sampleRate, int maximumBlockSize);
    void reset() noexcept;
    // Left and right may be the same buffers as any of w, x and y. Any number of
    // samples; blocks longer than the prepared size are taken in parts.
    void process(const double* w, const double* x, const double* y, double* left, double* right,
                 int numSamples) noexcept;

private:
    AllPassChain sumChain, leftRightChain, quadratureChain;
    std::vector<double> sum, leftRight, quadrature;
    int blockSize = 0;
};
} // namespace kalto
