/*
 * Compares vector kernels with plain scalar code, bit for bit. The lambdas given to
 * forEachSupportedLevel run identical copies of a seeded noise signal through a fast and a slow
 * path and compare the buffers with firstBitDifference. The FIR and low-cut tests cut one long
 * signal into blocks of changing length, so state must carry over between blocks and is compared
 * as well. The element-wise test starts each length from fresh data.
 */
#include "dsp/DoubleIIRFilter.h"
#include "dsp/FIRFilter.h"
#include "support/ReferenceChain.h"
#include "support/VectorLevels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace testsupport;

namespace
{
// Noise with awkward values mixed in: exact zeros of both signs, subnormals, tiny values.
std::vector<double> awkwardSignal(size_t length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    // 4.9e-324 is the smallest subnormal and -2.2e-308 lies just below the normal range, so
    // flushing subnormals to zero can show up as a bit difference.
    const double specials[] = {0.0, -0.0, 4.9e-324, -2.2e-308, 1e-300, -3.5};
    std::vector<double> x(length);
    // Index 5 gets 0.0, 42 gets -0.0, 190 gets -3.5, and 227 starts again at 0.0. As 37 is odd,
    // the specials move through the lane positions instead of staying in one.
    for (size_t i = 0; i < length; ++i)
        x[i] = (i % 37 == 5) ? specials[(i / 37) % std::size(specials)] : dist(rng);
    return x;
}

// Compares the representation, because == calls 0.0 and -0.0 equal and a NaN unequal to itself.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Index of the first sample whose bits differ, or -1.
long firstBitDifference(const double* a, const double* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (!sameBits(a[i], b[i]))
            return (long)i;
    return -1;
}

// Block lengths around every lane and chunk boundary of the kernels.
const std::vector<int> blockLengths{1,  2,  3,  7,  8,   9,   15,  16,  17,  31,
                                    33, 63, 64, 65, 127, 255, 256, 257, 700, 2100};
} // namespace

// The entries of blockLengths add up to 4029, so 9000 samples use the list twice in full. The
// third round ends at the entry 256, cut to the 226 samples left.
TEST(VectorKernels, FirMatchesTheSampleBySampleRingIncludingItsState)
{
    std::vector<double> table(64);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-0.4, 0.4);
    for (auto& c : table)
        c = dist(rng);
    // Products with this coefficient are zeros of the opposite sign to a finite sample, which
    // brings signed zeros into the sums.
    table[0] = -0.0;

    const auto input = awkwardSignal(9000, 11);

    forEachSupportedLevel(
        [&]
        {
            juce::FIRFilter<double, 64> filter;
            ReferenceFir reference;
            filter.initialize(table);
            reference.initialize(table);

            auto fast = input, slow = input;
            size_t start = 0;
            for (size_t b = 0; start < input.size(); ++b)
            {
                const size_t n =
                    std::min((size_t)blockLengths[b % blockLengths.size()], input.size() - start);
                filter.processSamples(fast.data() + start, (int)n);
                reference.process(slow.data() + start, (int)n);
                start += n;

                ASSERT_EQ(firstBitDifference(fast.data(), slow.data(), start), -1) << "after block " << b;
                ASSERT_EQ(filter.getPosition(), reference.getPosition()) << "after block " << b;
                // The history holds 128 values, twice the number of coefficients. A wrong entry
                // might reach the output only in a later block, so it is checked directly.
                ASSERT_EQ(firstBitDifference(filter.getHistory().data(), reference.getHistory().data(), 128),
                          -1)
                    << "after block " << b;
            }
        });
}

// Eight sections serve four channels: channel ch runs through section ch and then 4 + ch. The fast
// side takes all four channels in one call, the slow side one section at a time.
TEST(VectorKernels, LowCutCascadesMatchSectionBySection)
{
    const auto c = kalto::ABConversionChain::designLowCut(48000.0);

    struct Case
    {
        const char* name;
        int inactiveSection; // index into the eight sections, or -1
    };
    // Index 6 is 4 + 2, the third channel's second section: the name counts channels from one, the
    // failure messages from zero. That section gets no coefficients on either side.
    const Case cases[] = {{"all sections active", -1}, {"second section of channel 3 inactive", 6}};

    // Loud noise, then silence long enough for the state snap to reach exact zeros, then a
    // quiet signal again.
    std::vector<std::vector<double>> input(4);
    for (int ch = 0; ch < 4; ++ch)
    {
        input[(size_t)ch] = awkwardSignal(40000, 20 + (unsigned)ch);
        std::fill(input[(size_t)ch].begin() + 12000, input[(size_t)ch].begin() + 30000, 0.0);
        // The factor also shrinks the specials: 1e-300 becomes the subnormal 1e-311, and 4.9e-324
        // rounds to zero.
        for (size_t i = 30000; i < 40000; ++i)
            input[(size_t)ch][i] *= 1e-11;
    }

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        forEachSupportedLevel(
            [&]
            {
                std::vector<juce::DoubleIIRFilter> fast(8), slow(8);
                for (int i = 0; i < 8; ++i)
                    if (i != testCase.inactiveSection)
                    {
                        fast[(size_t)i].setCoefficients(c[0], c[1], c[2], c[3], c[4]);
                        slow[(size_t)i].setCoefficients(c[0], c[1], c[2], c[3], c[4]);
                    }

                auto a = input, b = input;
                size_t start = 0;
                for (size_t block = 0; start < input[0].size(); ++block)
                {
                    const size_t n =
                        std::min((size_t)blockLengths[block % blockLengths.size()], input[0].size() - start);
                    double* channels[4];
                    for (int ch = 0; ch < 4; ++ch)
                    {
                        channels[ch] = a[(size_t)ch].data() + start;
                        slow[(size_t)ch].processSamples(b[(size_t)ch].data() + start, (int)n);
                        slow[(size_t)(4 + ch)].processSamples(b[(size_t)ch].data() + start, (int)n);
                    }
                    juce::DoubleIIRFilter::processCascades(fast.data(), fast.data() + 4, channels, (int)n);
                    start += n;

                    for (int ch = 0; ch < 4; ++ch)
                        ASSERT_EQ(firstBitDifference(a[(size_t)ch].data(), b[(size_t)ch].data(), start), -1)
                            << "channel " << ch << " after block " << block;
                    // Equal samples do not prove equal state, so both state values of all eight
                    // sections are compared, an inactive one included.
                    for (size_t i = 0; i < 8; ++i)
                        ASSERT_TRUE(sameBits(fast[i].getZ1(), slow[i].getZ1()) &&
                                    sameBits(fast[i].getZ2(), slow[i].getZ2()))
                            << "section " << i << " after block " << block;
                }
                // The fixture does reach the snap: the quiet tail leaves the state at exact zeros.
                EXPECT_EQ(fast[0].getZ1(), 0.0);
            });
    }
}

// The element-wise kernels give each element exactly the scalar operations, signed zeros and
// subnormals included, in every lane width and for every length around the lane counts.
TEST(VectorKernels, ElementWiseKernelsMatchTheScalarLoops)
{
    std::vector<std::vector<double>> input(4);
    for (unsigned ch = 0; ch < 4; ++ch)
        input[ch] = awkwardSignal(2100, 40 + ch);

    forEachSupportedLevel(
        [&]
        {
            for (int n : blockLengths)
            {
                SCOPED_TRACE("length " + std::to_string(n));
                for (double gain : {1.0, -1.0, 1.4142135623730951, 0.18819398711980154})
                {
                    // The comparison spans all 2100 elements, so a write past n is caught as a
                    // changed 7.0.
                    std::vector<double> out(input[0].size(), 7.0), expected = out;
                    kalto::VectorKernels::scaleFromZero(input[0].data(), out.data(), gain, n);
                    // The leading zero matters: -0.0 times 1.0 is -0.0, but 0.0 + -0.0 is 0.0. A
                    // kernel that leaves out the addition gets the sign bit wrong.
                    for (int i = 0; i < n; ++i)
                        expected[(size_t)i] = 0.0 + gain * input[0][(size_t)i];
                    ASSERT_EQ(firstBitDifference(out.data(), expected.data(), out.size()), -1) << gain;
                }

                auto fast = input, slow = input;
                kalto::VectorKernels::sumAndDifference(fast[0].data(), fast[1].data(), fast[2].data(),
                                                       fast[3].data(), n);
                for (size_t i = 0; i < (size_t)n; ++i)
                {
                    // All four values are read before the first write because the results replace
                    // them. The grouping fixes the rounding. Inputs 1, 2, 3 and 4 give 10, -4, -2
                    // and 0.
                    const double a = slow[0][i], b = slow[1][i], c = slow[2][i], d = slow[3][i];
                    slow[0][i] = ((a + b) + c) + d;
                    slow[1][i] = ((a + b) - c) - d;
                    slow[2][i] = ((a - b) + c) - d;
                    slow[3][i] = ((a - b) - c) + d;
                }
                for (size_t ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(firstBitDifference(fast[ch].data(), slow[ch].data(), fast[ch].size()), -1)
                        << "channel " << ch;

                // n complex bins of spectra (interleaved), times filters, summed over channels.
                if (2 * n > (int)input[0].size())
                    continue;
                const double* spectra[4] = {input[0].data(), input[1].data(), input[2].data(),
                                            input[3].data()};
                // The offsets give the kernel pointers of differing alignment. The longest read, 3
                // + 2 * 700 doubles, still stays inside the 2100.
                const double* filters[4] = {input[3].data(), input[0].data() + 1, input[2].data() + 2,
                                            input[1].data() + 3};
                for (int channels : {1, 4})
                {
                    // The kernel must overwrite the 7.0 and not add to it, since the expected bins
                    // start from 0.0. The one extra element detects a write past the last bin.
                    std::vector<double> sum(2 * (size_t)n + 1, 7.0), expectedSum = sum;
                    kalto::VectorKernels::complexMultiplyAccumulate(spectra, filters, channels, sum.data(),
                                                                    n);
                    for (int k = 0; k < 2 * n; k += 2)
                    {
                        double re = 0.0, im = 0.0;
                        for (int c = 0; c < channels; ++c)
                        {
                            // 1 + 2i times 3 + 4i adds -5 to re and 10 to im. A kernel that fuses
                            // multiply and add rounds once instead of twice and can differ in the
                            // last bit.
                            const double xr = spectra[c][k], xi = spectra[c][k + 1];
                            const double fr = filters[c][k], fi = filters[c][k + 1];
                            re += xr * fr - xi * fi;
                            im += xr * fi + xi * fr;
                        }
                        expectedSum[(size_t)k] = re;
                        expectedSum[(size_t)k + 1] = im;
                    }
                    ASSERT_EQ(firstBitDifference(sum.data(), expectedSum.data(), sum.size()), -1)
                        << channels << " channels";
                }
            }
        });
}
