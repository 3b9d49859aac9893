#pragma once

#include "RampedValue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>
#include <vector>

// A matrix of ramped gains applied in place to a block: out[r] = sum over c of g(r, c) * in[c],
// summed with column 0 first. While any cell ramps, every cell advances one step per sample;
// otherwise whole channels are scaled and added, skipping zero cells.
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
        for (auto& g : gains)
            g.reset(steps);
    }

    // audio thread (or before processing starts): an empty table changes nothing.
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

    // audio thread
    void process(juce::AudioBuffer<double>& buffer) noexcept
    {
        const int n = buffer.getNumSamples();
        const int channels = juce::jmin(buffer.getNumChannels(), juce::jmax(numRows, numColumns));
        jassert(n <= scratch.getNumSamples());

        for (int ch = 0; ch < channels; ++ch)
            scratch.copyFrom(ch, 0, buffer, ch, 0, n);

        const int rows = juce::jmin(numRows, buffer.getNumChannels());
        const int columns = juce::jmin(numColumns, buffer.getNumChannels());

        for (int r = 0; r < rows; ++r)
            juce::FloatVectorOperations::clear(buffer.getWritePointer(r), n);

        if (isRamping())
        {
            for (int r = 0; r < rows; ++r)
            {
                auto* out = buffer.getWritePointer(r);
                for (int s = 0; s < n; ++s)
                    for (int c = 0; c < columns; ++c)
                        out[s] = scratch.getReadPointer(c)[s] * (double)cell(r, c).getNextValue() + out[s];
            }
            return;
        }

        for (int r = 0; r < rows; ++r)
        {
            auto* out = buffer.getWritePointer(r);
            for (int c = 0; c < columns; ++c)
            {
                const double g = (double)cell(r, c).getTargetValue();
                if (g == 0.0)
                    continue;

                const auto* in = scratch.getReadPointer(c);
                if (g == 1.0)
                    juce::FloatVectorOperations::add(out, in, n);
                else
                    juce::FloatVectorOperations::addWithMultiply(out, in, g, n);
            }
        }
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

    int getNumRows() const noexcept { return numRows; }
    int getNumColumns() const noexcept { return numColumns; }

private:
    int numColumns;
    int numRows;
    std::vector<RampedValue<RampType>> gains;
    juce::AudioBuffer<double> scratch;
};
