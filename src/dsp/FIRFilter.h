#pragma once

#include "VectorKernels.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace juce
{
// A fixed-length direct-form FIR filter. The history ring holds every input twice (slots p and
// p + numTaps), so each output reads numTaps contiguous values without wrap-around tests. Outputs
// accumulate from 0.0 in ascending tap order.
// Used by one thread at a time: initialize() while preparing, processSamples() while processing.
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

    // Filters in place. Several consecutive outputs are computed side by side, each
    // still summing its products from 0.0 in ascending tap order, and the ring ends as the
    // sample-by-sample recurrence would leave it. Outputs from numTaps on read their inputs straight
    // from the block (computed from the last down, so no input is overwritten before it is read);
    // the first ones read a short line of the ring's past followed by the block's first inputs.
    void processSamples(SampleType* samples, int numSamples) noexcept
    {
        if (!initialised || numSamples <= 0)
            return;

        constexpr int past = (int)numTaps - 1;
        const int head = std::min(numSamples, (int)numTaps);
        SampleType line[past + numTaps];

        // history[position + k] holds the input k samples before the newest.
        for (int k = 0; k < past; ++k)
            line[past - 1 - k] = history[position + (size_t)k];
        std::copy(samples, samples + head, line + past);

        storeNewest(samples, numSamples);

        if (numSamples > head)
            convolve(samples + head, samples + head, numSamples - head);
        convolve(line + past, samples, head);
    }

    bool isInitialised() const noexcept { return initialised; }
    const std::array<SampleType, numTaps>& getCoefficients() const noexcept { return coefficients; }
    size_t getPosition() const noexcept { return position; }
    const std::array<SampleType, 2 * numTaps>& getHistory() const noexcept { return history; }

private:
    // out[i] = sum over k of c(k) * x[i - k], from 0.0 in ascending k; out may be x itself.
    void convolve(const SampleType* x, SampleType* out, int length) const noexcept
    {
        if constexpr (std::is_same_v<SampleType, double>)
        {
            kalto::VectorKernels::convolve(coefficients.data(), (int)numTaps, x, out, length);
        }
        else
        {
            for (int i = length - 1; i >= 0; --i)
            {
                SampleType y = 0;
                for (size_t k = 0; k < numTaps; ++k)
                    y += coefficients[k] * x[i - (std::ptrdiff_t)k];
                out[i] = y;
            }
        }
    }

    // Writes the newest inputs of a block into the ring, both copies, and moves the position to
    // the newest. Input d samples before the newest goes to slot newest + d of the doubled ring;
    // its other copy lies numTaps slots above or below.
    void storeNewest(const SampleType* block, int numSamples) noexcept
    {
        const size_t newest = (position - (size_t)numSamples) & mask;
        const int count = std::min(numSamples, (int)numTaps);
        const int lower = std::min(count, (int)(numTaps - newest));
        const SampleType* last = block + numSamples - 1;

        for (int d = 0; d < count; ++d)
            history[newest + (size_t)d] = last[-d];
        for (int d = 0; d < lower; ++d)
            history[newest + numTaps + (size_t)d] = last[-d];
        for (int d = lower; d < count; ++d)
            history[newest + (size_t)d - numTaps] = last[-d];

        position = newest;
    }

    size_t mask = numTaps - 1;
    std::array<SampleType, numTaps> coefficients{};
    size_t position = 0;
    std::array<SampleType, 2 * numTaps> history{};
    bool initialised = false;
};
} // namespace juce
