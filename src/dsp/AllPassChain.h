#pragma once

#include <vector>

namespace kalto
{
// A cascade of first-order all-pass sections H(z) = (c + z^-1) / (1 + c z^-1), one coefficient c per
// section, with its own state. Double precision throughout.
class AllPassChain
{
public:
    // message thread, before processing: allocates. Clears the state.
    void setCoefficients(const std::vector<double>& sectionCoefficients);
    // audio thread
    void reset() noexcept;
    // audio thread: filters numSamples in place, section after section.
    void process(double* samples, int numSamples) noexcept;

    const std::vector<double>& getCoefficients() const noexcept { return coefficients; }

private:
    std::vector<double> coefficients;
    // Transposed direct form: each section's one state value.
    std::vector<double> states;
};
} // namespace kalto
