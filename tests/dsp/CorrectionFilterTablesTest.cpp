/*
 * Tests the correction filter tables that the two lookup functions return for a sample rate. Each
 * entry of rateReferences is paired with both lookups to make two ReferenceTable values, and
 * expectReferenceShape checks the table found against its length, end taps, main tap, sum and
 * tails. Chosen 48 kHz taps are also compared bit for bit, and rates outside the list must give a
 * null pointer.
 */
#include "dsp/ABConversionChain.h"
#include "dsp/CorrectionFilterTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace
{
constexpr int numTaps = kalto::correctionFilterTaps;
constexpr int mainTap = 31;
constexpr double wDcGain = kalto::ABConversionChain::wDcGain;
constexpr double xyzDcFactor = kalto::ABConversionChain::xyzDcFactor;

// How the 14 outermost taps of each side look.
enum class Tails
{
    alternate,  // a half-sample interpolator's, where Nyquist lies above the audio band
    vanish,     // below 1e-3 of the main tap, where it does not and the delay stays 31 samples
    ringWithDip // the X, Y, Z dip near 7 kHz spans a whole side of the table
};

struct ReferenceTable
{
    const char* name;
    const std::vector<double>* (*lookup)(int);
    // Expected sum of the taps, which is the filter's gain at DC; it is checked to within 0.5 %.
    double sum;
    double mainTapValue; // 0 where the design left the main tap free
    double plainGain;
    Tails tails;
};

struct RateReference
{
    int rate;
    double wSum, wMainTap, xyzSum, xyzMainTap;
};

constexpr double wPlain = wDcGain;
// The X, Y and Z tables must keep the same gain at DC as the path without correction, which scales
// them by this further factor relative to W.
constexpr double xyzPlain = wDcGain * xyzDcFactor;

// The five rates with reference values, and the others, whose sums are the plain gains.
constexpr RateReference rateReferences[] = {
    {8000, wPlain, 0, xyzPlain, 0},
    {11025, wPlain, 0, xyzPlain, 0},
    {16000, wPlain, 0, xyzPlain, 0},
    {22050, wPlain, 0, xyzPlain, 0},
    {24000, wPlain, 0, xyzPlain, 0},
    {32000, wPlain, 0, xyzPlain, 0},
    {44100, 0.188119, 0.253002, 0.460884, 0.382481},
    {48000, 0.188130, 0.260510, 0.460900, 0.384252},
    {88200, 0.188416, 0.283444, 0.461047, 0.362383},
    {96000, 0.188330, 0.283804, 0.460891, 0.357890},
    {176400, wPlain, 0, xyzPlain, 0},
    {192000, 0.188875, 0.278004, 0.460585, 0.329910},
    {352800, wPlain, 0, xyzPlain, 0},
    {384000, wPlain, 0, xyzPlain, 0},
};

// The ASSERT on the length returns from this helper only, before any tap is indexed; the calling
// test then goes on to the next table.
void expectReferenceShape(const std::vector<double>& taps, const ReferenceTable& reference)
{
    ASSERT_EQ(taps.size(), static_cast<size_t>(numTaps));
    // This comparison treats -0.0 as equal to 0.0, so it accepts the W table at 48 kHz, whose
    // first and last taps are both -0.0.
    EXPECT_EQ(taps.front(), 0.0);
    EXPECT_EQ(taps.back(), 0.0);

    // Compared by magnitude, so a large negative tap elsewhere would also be found; the sign of
    // the main tap is checked separately below.
    const auto largest = std::max_element(taps.begin(), taps.end(),
                                          [](double a, double b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(largest - taps.begin(), mainTap);
    EXPECT_GT(taps[mainTap], 0.0);
    // Printed to six digits; also tells apart rates whose sums are within 0.5 % of each other.
    if (reference.mainTapValue != 0.0)
    {
        // Half a unit of the sixth decimal. For W at 48 kHz the tap is 0.26050968 and the
        // reference 0.260510, a difference of about 3.2e-7, which passes.
        EXPECT_NEAR(taps[mainTap], reference.mainTapValue, 5e-7);
    }

    const double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
    EXPECT_NEAR(sum, reference.sum, 0.005 * reference.sum);
    EXPECT_NEAR(sum, reference.plainGain, 0.005 * reference.plainGain) << "the DC gain is the \"off\" gain";

    for (int k = 1; k < numTaps - 1; ++k)
    {
        // The three neighbours on each side may be large. For W at 48 kHz the limit is 0.25 *
        // 0.2605 = 0.0651, and both tap 33 (-0.174) and tap 34 (0.0657) exceed it.
        if (std::abs(k - mainTap) <= 3)
            continue;
        EXPECT_LT(std::abs(taps[k]), 0.25 * taps[mainTap]) << "tap " << k;
    }

    // First index of each outer group of 14 taps: 1 to 14 on the left, numTaps - 15 to numTaps - 2
    // on the right. The zero taps at both ends stay outside. Tables marked ringWithDip take
    // neither branch, so only the checks above apply to them.
    for (int k : {1, numTaps - 15})
    {
        if (reference.tails == Tails::alternate)
        {
            // Fourteen taps form 13 neighbouring pairs, so j + 1 stays inside the group. The
            // product must be strictly negative, so a zero tap fails as well as a repeated sign.
            for (int j = k; j < k + 13; ++j)
                EXPECT_LT(taps[j] * taps[j + 1], 0.0) << "taps " << j << " and " << j + 1;
        }
        else if (reference.tails == Tails::vanish)
        {
            for (int j = k; j < k + 14; ++j)
                EXPECT_LT(std::abs(taps[j]), 1e-3 * taps[mainTap]) << "tap " << j;
        }
    }
}

// Unlike ==, this tells -0.0 from 0.0, which matters for the end taps of the 48 kHz tables.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}
} // namespace

TEST(CorrectionFilterTables, EveryTableRateHasAWAndAnXYZTableOfTheReferenceShape)
{
    for (const auto& r : rateReferences)
    {
        // The rates up to 32000 Hz get vanishing tails and those from 44100 Hz alternating ones.
        // Above 192000 Hz only the XYZ table differs, while W still has to alternate.
        const Tails tails = r.rate < 40000 ? Tails::vanish : Tails::alternate;
        const ReferenceTable tables[] = {
            {"W", kalto::correctionTableW, r.wSum, r.wMainTap, wPlain, tails},
            {"XYZ", kalto::correctionTableXYZ, r.xyzSum, r.xyzMainTap, xyzPlain,
             r.rate > 192000 ? Tails::ringWithDip : tails},
        };
        for (const auto& reference : tables)
        {
            SCOPED_TRACE(testing::Message() << r.rate << " Hz " << reference.name);
            const auto* taps = reference.lookup(r.rate);
            // A missing table stops the whole test here, before the pointer is dereferenced.
            ASSERT_NE(taps, nullptr);
            expectReferenceShape(*taps, reference);
        }
    }
}

TEST(CorrectionFilterTables, The48kHzTablesHoldTheReferenceTapsBitForBit)
{
    struct Tap
    {
        int index;
        double w, xyz;
    };
    const Tap reference[] = {
        {0, -0.0, 0.0},
        {1, 4.070043319261468e-05, 5.50419239329971e-05},
        {2, -0.00024214822420222436, -0.0002622973647479583},
        {3, 0.0007250888272927565, 0.0008244485337595114},
        {30, -0.05378556851168573, -0.016238390000160835},
        {31, 0.26050968096455274, 0.3842517228180453},
        {32, 0.08942163260363065, -0.002681889090428261},
        {33, -0.17429626531205547, -0.11347226363595997},
        {34, 0.06567363043014074, 0.1783035565412136},
        {62, 6.887557492667661e-05, 8.008377905776936e-05},
        {63, -0.0, -0.0},
    };

    const auto& w = *kalto::correctionTableW(48000);
    const auto& xyz = *kalto::correctionTableXYZ(48000);
    for (const auto& tap : reference)
    {
        EXPECT_TRUE(sameBits(w[tap.index], tap.w)) << "W tap " << tap.index << " is " << w[tap.index];
        EXPECT_TRUE(sameBits(xyz[tap.index], tap.xyz)) << "XYZ tap " << tap.index << " is " << xyz[tap.index];
    }
}

TEST(CorrectionFilterTables, RatesOutsideTheSupportedListHaveNoTables)
{
    // The lookup has to match exactly and not pick the nearest rate: 44099 and 176401 are 1 Hz
    // away from a supported rate, 46050 lies midway between 44100 and 48000, and 7999 and 400000
    // fall outside both ends of the list.
    for (int rate : {0, -48000, 7999, 12000, 44099, 46050, 176401, 400000})
    {
        EXPECT_EQ(kalto::correctionTableW(rate), nullptr) << rate;
        EXPECT_EQ(kalto::correctionTableXYZ(rate), nullptr) << rate;
    }
}
