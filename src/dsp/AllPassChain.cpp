/*
 * Runs a block through the sections one at a time, each filtering the previous one's output over
 * the whole block.
 */
#include "AllPassChain.h"

#include <cstddef>

namespace kalto
{
void AllPassChain::setCoefficients(const std::vector<double>& sectionCoefficients)
{
    coefficients = sectionCoefficients;
    states.assign(coefficients.size(), 0.0);
}

void AllPassChain::reset() noexcept
{
    for (auto& state : states)
        state = 0.0;
}

void AllPassChain::process(double* samples, int numSamples) noexcept
{
    for (std::size_t k = 0; k < coefficients.size(); ++k)
    {
        const double c = coefficients[k];
        double state = states[k];
        for (int i = 0; i < numSamples; ++i)
        {
            const double in = samples[i];
            const double out = c * in + state;
            // With c = 0.5 and a zero state, inputs 1, 0 give outputs 0.5, 0.75 while the state
            // goes 0.75, -0.375.
            state = in - c * out;
            samples[i] = out;
        }
        states[k] = state;
    }
}
} // namespace kalto
