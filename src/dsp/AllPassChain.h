#pragma once

#include <vector>

namespace kalto
{
// A cascade of first-order all-pass sections H(z) = (c + z^-1) / (1 + c z^-1), one coefficient c per
// section, with its own state. Double precision throughout. Used by one thread at a time.
class AllPassChain
{
public:
    // Allocates, so it belongs before processing. Clears the state.
    void setCoefficients(const std::vector<double>& sectionCoefficients);
    void reset() noexcept;
    // Filters numSamples in place, section after section.
    void process(double* samples, int numSamples) noexcept;

    const std::vector<double>& getCoefficients() const noexcept { return coefficients; }

private:
    std::vector<double> coefficients;
    // Transposed direct form: each section's one state value.
    std::vector<double> states;
};
} // namespace kalto
