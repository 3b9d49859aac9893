#pragma once

#include "RampedValue.h"
#include "VectorKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>
#include <vector>

namespace kalto
{
// A matrix of ramped gains applied in place to a block: out[r] = sum over c of g(r, c) * in[c],
// summed with column 0 first. While any cell ramps, every cell advances one step per sample;
// otherwise whole channels are scaled and added, skipping zero cells. Owned and used by one thread
// at a time, like its ramps.
template <typename RampType> class SmoothedGainMatrix
{
public:
    using Table = std::vector<std::vector<double>>;

    SmoothedGainMatrix(int rows, int columns) : numColumns(columns), numRows(rows)
    {
        gains.reserve((size_t)(rows * columns));
        for (int i = 0; i < rows * columns; ++i)
            gains.emplace_back();
    }

    // Sizes the scratch copy and makes every cell jump to its target with the new ramp length.
    void prepare(int maximumBlockLength, int steps)
    {
        scratch.setSize(juce::jmax(numColumns, numRows), maximumBlockLength);
        resetRamps(steps);
    }

    // Makes every cell jump to its target; later changes ramp over the given number of steps.
    void resetRamps(int steps) noexcept
    {
        for (auto& g : gains)
            g.reset(steps);
    }

    // An empty table changes nothing.
    template <typename TableType> void setTargets(const TableType& table) noexcept
    {
        int r = 0;
        for (const auto& row : table)
        {
            int c = 0;
            for (auto value : row)
            {
                if (r < numRows && c < numColumns)
                    cell(r, c).setTargetValue((RampType)value);
                ++c;
            }
            ++r;
        }
    }

    void process(juce::AudioBuffer<double>& buffer) noexcept
    {
        const int n = buffer.getNumSamples();
        const int channels = juce::jmin(buffer.getNumChannels(), juce::jmax(numRows, numColumns));
        jassert(n <= scratch.getNumSamples());

        const int rows = juce::jmin(numRows, buffer.getNumChannels());
        const int columns = juce::jmin(numColumns, buffer.getNumChannels());
        const bool ramping = isRamping();

        // A row that reads only its own channel can be worked out in place: with every row like
        // that (the identity and plain gains), no copy is needed.
        if (!ramping && readsOnlyOwnChannels(rows, columns))
        {
            for (int r = 0; r < rows; ++r)
            {
                auto* io = buffer.getWritePointer(r);
                const double g = r < columns ? (double)cell(r, r).getTargetValue() : 0.0;
                if (g == 0.0)
                    juce::FloatVectorOperations::clear(io, n);
                else
                    VectorKernels::scaleFromZero(io, io, g, n);
            }
            return;
        }

        for (int ch = 0; ch < channels; ++ch)
            scratch.copyFrom(ch, 0, buffer, ch, 0, n);

        if (ramping)
        {
            processRamping(buffer, rows, columns);
            return;
        }

        // Each row starts from 0.0 and adds its nonzero cells in column order; the first term
        // writes the row directly (0.0 + g * x, which turns a -0.0 product into +0.0 as the sum
        // does), so no separate clearing pass is needed.
        for (int r = 0; r < rows; ++r)
        {
            auto* out = buffer.getWritePointer(r);
            bool started = false;
            for (int c = 0; c < columns; ++c)
            {
                const double g = (double)cell(r, c).getTargetValue();
                if (g == 0.0)
                    continue;

                const auto* in = scratch.getReadPointer(c);
                if (!started)
                    VectorKernels::scaleFromZero(in, out, g, n);
                else if (g == 1.0)
                    juce::FloatVectorOperations::add(out, in, n);
                else
                    juce::FloatVectorOperations::addWithMultiply(out, in, g, n);
                started = true;
            }
            if (!started)
                juce::FloatVectorOperations::clear(out, n);
        }
    }

    // Whether every off-diagonal target among the first rows and columns is zero.
    bool readsOnlyOwnChannels(int rows, int columns) const noexcept
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (r != c && cell(r, c).getTargetValue() != 0)
                    return false;
        return true;
    }

    bool isRamping() const noexcept
    {
        for (const auto& g : gains)
            if (g.isRamping())
                return true;
        return false;
    }

    RampedValue<RampType>& cell(int row, int column) noexcept
    {
        return gains[(size_t)(row * numColumns + column)];
    }
    const RampedValue<RampType>& cell(int row, int column) const noexcept
    {
        return gains[(size_t)(row * numColumns + column)];
    }

private:
    // While any cell ramps, every cell advances one step per sample, and out[r][s] sums
    // scratch[c][s] * g(r, c) over ascending c from 0.0. The cells' ramps are independent, so each
    // cell's gains are taken a run of samples at a time (from a local copy whose state stays in
    // registers), and the sums then run over whole runs.
    void processRamping(juce::AudioBuffer<double>& buffer, int rows, int columns) noexcept
    {
        constexpr int runLength = 256;
        double run[runLength];
        const int n = buffer.getNumSamples();

        for (int r = 0; r < rows; ++r)
            juce::FloatVectorOperations::clear(buffer.getWritePointer(r), n);

        for (int start = 0; start < n; start += runLength)
        {
            const int length = juce::jmin(runLength, n - start);
            for (int r = 0; r < rows; ++r)
            {
                double* out = buffer.getWritePointer(r, start);
                for (int c = 0; c < columns; ++c)
                {
                    auto ramp = cell(r, c);
                    for (int s = 0; s < length; ++s)
                        run[s] = (double)ramp.getNextValue();
                    cell(r, c) = ramp;

                    const double* in = scratch.getReadPointer(c, start);
                    for (int s = 0; s < length; ++s)
                        out[s] = in[s] * run[s] + out[s];
                }
            }
        }
    }

    int numColumns;
    int numRows;
    std::vector<RampedValue<RampType>> gains;
    juce::AudioBuffer<double> scratch;
};
} // namespace kalto
