/*
 * Tests the 64-tap FIR filter, which processes samples in place and keeps its history between
 * calls. An impulse reads the coefficients back, a split run is compared with a single call, and
 * tables of the wrong length must leave the filter as it was.
 */
#include "dsp/FIRFilter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// Signs alternate and magnitudes grow from 0.001 to 0.631, so each tap is unique and a shifted,
// reversed or swapped coefficient is noticed.
std::vector<double> distinctTable()
{
    std::vector<double> table(64);
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = (k % 2 == 0 ? 1.0 : -1.0) * (0.001 + 0.01 * (double)k);
    return table;
}
} // namespace

TEST(FIRFilter, ImpulseGivesTheCoefficientsInOrderThenZeros)
{
    const auto table = distinctTable();
    juce::FIRFilter<double, 64> filter;
    filter.initialize(table);

    std::vector<double> signal(150, 0.0);
    signal[0] = 1.0;
    // Uneven block lengths cross the ring's wrap at different points.
    filter.processSamples(signal.data(), 1);
    filter.processSamples(signal.data() + 1, 70);
    filter.processSamples(signal.data() + 71, 79);

    // Exact comparison works because each output has at most one non-zero product, a coefficient
    // times 1.0.
    for (size_t i = 0; i < signal.size(); ++i)
        EXPECT_EQ(signal[i], i < 64 ? table[i] : 0.0) << "sample " << i;
}

TEST(FIRFilter, BlockSplitDoesNotChangeTheOutput)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> input(1000);
    for (auto& x : input)
        x = dist(rng);

    juce::FIRFilter<double, 64> whole, split;
    whole.initialize(distinctTable());
    split.initialize(distinctTable());

    auto a = input, b = input;
    whole.processSamples(a.data(), (int)a.size());
    // Block lengths run 1, 4, 13, 40, 121, 364, and the last is cut from 1093 to the 457 samples
    // left. They fall on both sides of the filter length.
    for (size_t start = 0, n = 1; start < b.size(); start += n, n = n * 3 + 1)
        split.processSamples(b.data() + start, (int)std::min(n, b.size() - start));

    // Equality is exact, so even the rounding of the sums must not depend on where a block begins.
    EXPECT_EQ(a, b);
}

TEST(FIRFilter, WrongLengthTableIsIgnoredAndUninitialisedFilterPassesThrough)
{
    juce::FIRFilter<double, 64> filter;
    std::vector<double> samples{0.25, -0.5, 1.0};
    auto unchanged = samples;
    filter.initialize(std::vector<double>(63, 1.0));
    filter.processSamples(samples.data(), (int)samples.size());
    EXPECT_FALSE(filter.isInitialised());
    EXPECT_EQ(samples, unchanged);

    // Running samples after a valid table moves the filter on from its initial state, so a
    // rejected table that cleared the history or position would be caught below.
    filter.initialize(distinctTable());
    filter.processSamples(samples.data(), (int)samples.size());
    const auto history = filter.getHistory();
    const auto position = filter.getPosition();

    filter.initialize(std::vector<double>(65, 1.0));
    EXPECT_TRUE(filter.isInitialised());
    // The second tap is still -0.011 and not the 1.0 of the rejected table.
    EXPECT_EQ(filter.getCoefficients()[1], distinctTable()[1]);
    EXPECT_EQ(filter.getHistory(), history);
    EXPECT_EQ(filter.getPosition(), position);
}
