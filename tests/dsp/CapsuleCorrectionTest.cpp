/*
 * Checks the capsule correction against reference results worked out here from the tables, the DC
 * gains and the raw capsule samples. The helpers repeat the chain's arithmetic in the same order,
 * which lets most comparisons demand equal bits instead of a tolerance. Other tests read the
 * filters' coefficients, history and position directly, to see which tables a sample rate loads
 * and what a second prepare keeps. The last test mixes the outputs of two settled chains and
 * expects a third, switched after its prepare, to follow that mix.
 */
#include "dsp/CorrectionFilterTables.h"
#include "support/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;

namespace
{
// The table a rate loads: its own, or a unit impulse while it has none.
std::vector<double> loadedTable(const std::vector<double>* table)
{
    if (table != nullptr)
        return *table;
    std::vector<double> impulse(kalto::correctionFilterTaps, 0.0);
    // A single 1 at tap 0 makes the convolution return its input unchanged.
    impulse[0] = 1.0;
    return impulse;
}

// W, X, Y, Z from the four capsules, grouped as the converter groups them.
std::array<double, 4> sumAndDifference(const juce::AudioBuffer<double>& in, int i)
{
    const double a = in.getSample(0, i), b = in.getSample(1, i), c = in.getSample(2, i),
                 d = in.getSample(3, i);
    // The brackets matter: floating-point addition rounds after each step, so another grouping
    // could differ in the last bit and fail the exact comparisons.
    return {((a + b) + c) + d, ((a + b) - c) - d, ((a - b) + c) - d, ((a - b) - c) + d};
}

// Direct convolution from rest, accumulating in ascending tap order.
std::vector<double> convolve(const std::vector<double>& table, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        // Samples before the start count as zero, and the result is cut to the input's length.
        // With table {2, 3} and input {1, 4}, y[0] is 2 and y[1] is 2 * 4 + 3 * 1 = 11.
        for (size_t k = 0; k < table.size(); ++k)
            acc += table[k] * (k <= n ? x[n - k] : 0.0);
        y[n] = acc;
    }
    return y;
}
} // namespace

TEST(CapsuleCorrection, OffPathIsSumAndDifferenceTimesTheDcGainsBitExact)
{
    auto chain = makePreparedChain(plainFuMa(false));
    auto input = noise<double>(1500, 11);
    // A subnormal input must survive: nothing may flush it to zero.
    for (int ch = 0; ch < 4; ++ch)
        input.setSample(ch, 5, ch == 0 ? 1e-310 : 0.0);

    const auto out = processStream(*chain, input, {512});
    int differences = 0;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto w = sumAndDifference(input, i);
        differences += out.getSample(0, i) != w[0] * kalto::ABConversionChain::wDcGain;
        // X, Y and Z take two multiplications in this order; multiplying the two gains together
        // first could round differently.
        for (int ch = 1; ch < 4; ++ch)
            differences += out.getSample(ch, i) != (w[(size_t)ch] * kalto::ABConversionChain::wDcGain) *
                                                       kalto::ABConversionChain::xyzDcFactor;
    }
    EXPECT_EQ(differences, 0);
    // 1e-310 lies below the smallest normal double, about 2.2e-308. The count above would miss a
    // flush that also hit the expected value, since both sides would then be zero; this check
    // catches it.
    EXPECT_NE(out.getSample(0, 5), 0.0);
}

TEST(CapsuleCorrection, OnPathFiltersWAndXyzWithTheirTables)
{
    auto chain = makePreparedChain(plainFuMa(true));
    const auto rate = kalto::ABConversionChain::nearestSupportedRate(48000.0);
    const auto wTable = loadedTable(kalto::correctionTableW(rate));
    const auto xyzTable = loadedTable(kalto::correctionTableXYZ(rate));

    const auto input = noise<double>(1500, 12);
    // The 1500 samples span several blocks of 512 while the reference convolves them in one go, so
    // a match also shows that the filter history carries over block borders.
    const auto out = processStream(*chain, input, {512});

    int differences = 0;
    for (size_t ch = 0; ch < 4; ++ch)
    {
        std::vector<double> x((size_t)input.getNumSamples());
        for (int i = 0; i < input.getNumSamples(); ++i)
            x[(size_t)i] = sumAndDifference(input, i)[ch];
        // Channel 0 is W and has its own table; X, Y and Z share the other one.
        const auto y = convolve(ch == 0 ? wTable : xyzTable, x);
        for (int i = 0; i < input.getNumSamples(); ++i)
            differences += out.getSample((int)ch, i) != y[(size_t)i];
    }
    EXPECT_EQ(differences, 0);
}

TEST(CapsuleCorrection, ConstantInputSettlesAtTheTableSums)
{
    auto chain = makePreparedChain(plainFuMa(true));
    const auto rate = kalto::ABConversionChain::nearestSupportedRate(48000.0);
    double wSum = 0.0, xyzSum = 0.0;
    for (double c : loadedTable(kalto::correctionTableW(rate)))
        wSum += c;
    for (double c : loadedTable(kalto::correctionTableXYZ(rate)))
        xyzSum += c;

    // One capsule at 1 makes W, X, Y and Z all 1.
    juce::AudioBuffer<double> input(4, 200);
    input.clear();
    for (int i = 0; i < 200; ++i)
        input.setSample(0, i, 1.0);
    const auto out = processStream(*chain, input, {512});
    // The first full window ends at index taps - 1, which is 63 for 64 taps. From there on each
    // tap is multiplied by 1, and adding them in ascending order gives the same rounded sum as the
    // loops above.
    for (int i = kalto::correctionFilterTaps - 1; i < 200; ++i)
    {
        ASSERT_EQ(out.getSample(0, i), wSum) << i;
        for (int ch = 1; ch < 4; ++ch)
            ASSERT_EQ(out.getSample(ch, i), xyzSum) << i;
    }
}

TEST(CapsuleCorrection, SampleRateChoosesItsOwnTablesOrTheNearest)
{
    // Pairs of sample rate and expected table rate. Halfway between 24000 and 32000 is 28000,
    // which takes 24000, while 28001 takes 32000. Rates outside the range take the end tables:
    // 6000 gives 8000 and 768000 gives 384000.
    const std::pair<double, int> cases[] = {
        // Every table rate loads its own tables.
        {8000, 8000},
        {11025, 11025},
        {16000, 16000},
        {22050, 22050},
        {24000, 24000},
        {32000, 32000},
        {44100, 44100},
        {48000, 48000},
        {88200, 88200},
        {96000, 96000},
        {176400, 176400},
        {192000, 192000},
        {352800, 352800},
        {384000, 384000},
        // Any other rate the nearest; halfway goes to the lower one.
        {6000, 8000},
        {12000, 11025},
        {28000, 24000},
        {28001, 32000},
        {46050, 44100},
        {46051, 48000},
        {184200, 176400},
        {184201, 192000},
        {368400, 352800},
        {368401, 384000},
        {768000, 384000},
    };
    for (const auto& [fs, rate] : cases)
    {
        SCOPED_TRACE(fs);
        EXPECT_EQ(kalto::ABConversionChain::nearestSupportedRate(fs), rate);
        // Without these two checks loadedTable would put a unit impulse in place of a missing
        // table, and the comparison below could pass without a real one.
        ASSERT_NE(kalto::correctionTableW(rate), nullptr);
        ASSERT_NE(kalto::correctionTableXYZ(rate), nullptr);

        auto chain = makePreparedChain({}, fs, 256);
        const auto w = loadedTable(kalto::correctionTableW(rate));
        const auto xyz = loadedTable(kalto::correctionTableXYZ(rate));
        // Only as many coefficients as the table has entries are compared, so the filter must hold
        // at least that many.
        EXPECT_TRUE(std::equal(w.begin(), w.end(), chain->getWFilter().getCoefficients().begin()));
        for (const auto& f : chain->getXyzFilters())
            EXPECT_TRUE(std::equal(xyz.begin(), xyz.end(), f.getCoefficients().begin()));
    }
}

TEST(CapsuleCorrection, SecondPrepareAtTheSameRateKeepsFiltersAndAnotherRateReloads)
{
    auto settings = plainFuMa(true);
    settings.lowCut = true;
    auto chain = makePreparedChain(settings, 48000.0, 256);
    processStream(*chain, noise<double>(1000, 13, 0.2), {256});
    // These are copies taken before the second prepare; references would follow the filter and
    // compare it with itself.
    const auto history = chain->getWFilter().getHistory();
    const auto position = chain->getWFilter().getPosition();
    const auto xyzHistory = chain->getXyzFilters()[2].getHistory();
    // The low-cut must hold some state here, or finding zero after the prepare would prove
    // nothing.
    ASSERT_NE(chain->getLowCutStage1()[0].getZ1(), 0.0);

    // The same rate again: the correction filters must carry on undisturbed, history and position
    // included.
    chain->prepare(48000.0, 256);
    EXPECT_EQ(chain->getWFilter().getHistory(), history);
    EXPECT_EQ(chain->getWFilter().getPosition(), position);
    EXPECT_EQ(chain->getXyzFilters()[2].getHistory(), xyzHistory);
    // The low-cut keeps its coefficients but starts from rest.
    EXPECT_EQ(chain->getLowCutStage1()[0].getZ1(), 0.0);
    EXPECT_EQ(chain->getLowCutStage1()[0].getZ2(), 0.0);
    EXPECT_EQ(chain->getLowCutStage1()[0].getCoefficients()[3],
              kalto::ABConversionChain::designLowCut(48000.0)[3]);

    // A new rate loads other tables, so the old history is dropped: all entries go to zero, twice
    // the tap count of them, and the position returns to 1.
    chain->prepare(96000.0, 256);
    EXPECT_EQ(chain->getLastSampleRate(), 96000.0f);
    EXPECT_EQ(chain->getWFilter().getHistory(), (std::array<double, 2 * kalto::correctionFilterTaps>{}));
    EXPECT_EQ(chain->getWFilter().getPosition(), 1u);
    EXPECT_EQ(chain->getLowCutStage1()[0].getCoefficients()[3],
              kalto::ABConversionChain::designLowCut(96000.0)[3]);
}

// Switching either the capsule correction or the low-cut fades over 0.2 s (9600 samples at 48 kHz):
// every channel mixes the two paths with the same single-precision ramp, (1 - g) * off + g * on,
// and from the 9601st sample on the output is the "on" path alone.
TEST(CapsuleCorrection, SwitchesFadeOverNineThousandSixHundredSamples)
{
    // The flag lowCut selects the comparison: exact for the correction, within a rounding
    // tolerance for the low-cut.
    struct Case
    {
        const char* name;
        Settings off, on;
        bool lowCut;
    };
    auto lowCutOn = plainFuMa(false);
    lowCutOn.lowCut = true;
    const Case cases[] = {
        {"coincidence", plainFuMa(false), plainFuMa(true), false},
        {"low-cut", plainFuMa(false), lowCutOn, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto input = noise<double>(12000, 14, 0.4);
        auto offChain = makePreparedChain(c.off), onChain = makePreparedChain(c.on),
             fading = makePreparedChain(c.off);
        // The change must come after the prepare inside makePreparedChain; settings made before it
        // would hold from the first sample, without a fade.
        fading->setSettings(c.on);
        const auto off = processStream(*offChain, input, {512});
        const auto on = processStream(*onChain, input, {512});
        const auto out = processStream(*fading, input, {512});

        // A reference ramp of 9600 steps, 0.2 s at 48 kHz. It advances before it returns a value,
        // so sample s gets about (s + 1) / 9600: sample 0 is already one step in and sample 9599
        // reaches 1.
        kalto::RampedValue<float> ramp;
        ramp.reset(9600);
        ramp.setTargetValue(1.0f);
        int differences = 0;
        for (int s = 0; s < input.getNumSamples(); ++s)
        {
            // Taken once per sample, outside the channel loop, so that all four channels share one
            // gain; a call per channel would run the ramp four times too fast.
            const double g = (double)ramp.getNextValue();
            if (s == 0)
            {
                EXPECT_EQ(g, (double)(1.0f / 9600.0f));
            }
            for (int ch = 0; ch < 4; ++ch)
            {
                const double a = off.getSample(ch, s), b = on.getSample(ch, s);
                // The gain is widened to double before the mix, so only the ramp itself has
                // single-precision steps.
                const double mixed = (1.0 - g) * a + g * b;
                if (s >= 9600)
                    differences += out.getSample(ch, s) != b;
                else if (!c.lowCut)
                    differences += out.getSample(ch, s) != mixed;
                else
                    // The low-cut mixes the capsules before the matrix stages: equal up to rounding.
                    differences +=
                        std::abs(out.getSample(ch, s) - mixed) > 1e-13 * (std::abs(a) + std::abs(b));
            }
        }
        // The 12000 samples cover the whole fade and 2400 samples after it, where the output must
        // equal the "on" chain bit for bit in both cases.
        EXPECT_EQ(differences, 0);
        // The two paths really differ during the fade.
        EXPECT_GT(std::abs(on.getSample(0, 4800) - off.getSample(0, 4800)), 1e-3);
    }
}
