#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace juce
{
// A fixed-length direct-form FIR filter. The history ring holds every input twice (slots p and
// p + numTaps), so each output reads numTaps contiguous values without wrap-around tests. Outputs
// accumulate from 0.0 in ascending tap order.
// Threading: initialize() runs while preparing, processSamples() on the audio thread; never both.
template <typename SampleType, size_t numTaps> class FIRFilter
{
public:
    static_assert((numTaps & (numTaps - 1)) == 0, "the ring position wraps with a mask");

    // Loads a table of exactly numTaps coefficients and clears the past; any other length is
    // ignored and the filter keeps its state.
    void initialize(const std::vector<SampleType>& table)
    {
        if (table.size() != numTaps)
            return;

        std::copy(table.begin(), table.end(), coefficients.begin());
        history.fill(SampleType());
        position = 1;
        mask = numTaps - 1;
        initialised = true;
    }

    // audio thread
    void processSamples(SampleType* samples, int numSamples) noexcept
    {
        if (!initialised)
            return;

        for (int i = 0; i < numSamples; ++i)
        {
            position = (position - 1) & mask;
            history[position] = samples[i];
            history[position + numTaps] = samples[i];

            const SampleType* h = history.data() + position;
            SampleType y = 0;
            for (size_t k = 0; k < numTaps; ++k)
                y += coefficients[k] * h[k];
            samples[i] = y;
        }
    }

    bool isInitialised() const noexcept { return initialised; }
    const std::array<SampleType, numTaps>& getCoefficients() const noexcept { return coefficients; }
    size_t getPosition() const noexcept { return position; }
    const std::array<SampleType, 2 * numTaps>& getHistory() const noexcept { return history; }

private:
    size_t mask = numTaps - 1;
    std::array<SampleType, numTaps> coefficients{};
    size_t position = 0;
    std::array<SampleType, 2 * numTaps> history{};
    bool initialised = false;
};
} // namespace juce
