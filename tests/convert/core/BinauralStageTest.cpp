/*
 * Tests the binaural rendering at two levels. The stage test streams random audio through
 * BinauralStage in uneven chunks and compares the result with a direct convolution using the
 * decoder's own filters, so it checks the block processing and not the filter design. The decoder
 * test does check the design: it averages each ear's power over directions all round and asks for
 * a nearly even spectrum. The first uses a synthetic set; the second needs the default measured
 * set and is skipped when that cannot be read.
 */
#include "core/BinauralStage.h"
#include "io/SofaReader.h"
#include "convert/EarAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalto
{
namespace
{
// A small made-up set: random responses from the six axis directions.
std::shared_ptr<const HeadRelatedSet> axisSet(double rate)
{
    auto set = std::make_shared<HeadRelatedSet>();
    set->sampleRate = rate;
    set->length = 96;
    juce::Random random(5);
    for (const auto& direction : std::vector<std::array<double, 3>>{
             {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}})
    {
        HeadRelatedSet::Measurement m{direction, {}, {}};
        for (int n = 0; n < set->length; ++n)
        {
            // The envelope falls from 1 to about 0.009 at the last of the 96 samples, so the
            // responses die away instead of stopping abruptly.
            const float decay = std::exp(-n / 20.0f);
            m.left.push_back(decay * (2.0f * random.nextFloat() - 1.0f));
            m.right.push_back(decay * (2.0f * random.nextFloat() - 1.0f));
        }
        set->measurements.push_back(std::move(m));
    }
    return set;
}

TEST(BinauralStage, EqualsTheDesignedFiltersDelayedByOneBlock)
{
    // The block convolution against a plain one, fed in chunks of uneven sizes, so block
    // boundaries are crossed at every offset and the kept history is exercised.
    constexpr double rate = 44100.0;
    BinauralStage stage(std::make_shared<const BinauralDecoder>(*axisSet(rate)));
    stage.prepare(rate, 5000);
    const auto& decoder = *stage.getDecoder();
    // The stage's latency is the decoder's own delay plus the block it has to collect. The
    // decoder's delay is already inside its filters, so just the block remains as an extra shift
    // in the comparison.
    const int block = stage.getLatencyFrames() - decoder.getDelayFrames();
    ASSERT_GT(block, 0);

    const int frames = 2 * block + decoder.getLength() + 777; // past two block boundaries
    juce::Random random(3);
    std::array<std::vector<double>, 4> ambix; // W Y Z X, as the chain delivers
    for (auto& channel : ambix)
        for (int n = 0; n < frames; ++n)
            channel.push_back(2.0 * random.nextDouble() - 1.0);

    std::array<std::vector<double>, 2> got;
    // Chunk sizes run 1, 11, 81, 571, 4001, 3016 and so on. The modulo keeps them between 1 and
    // 4999, within the 5000 frames given to prepare.
    for (int start = 0, size = 1; start < frames; start += size, size = (size * 7 + 3) % 4999 + 1)
    {
        const int n = std::min(size, frames - start);
        juce::AudioBuffer<double> chunk(4, n);
        for (int ch = 0; ch < 4; ++ch)
            chunk.copyFrom(ch, 0, ambix[(size_t)ch].data() + start, n);
        // Works in place: four ambisonic channels go in, and the two ears come back in channels 0
        // and 1 of the same buffer.
        stage.process(chunk, n);
        for (int ear = 0; ear < 2; ++ear)
            got[(size_t)ear].insert(got[(size_t)ear].end(), chunk.getReadPointer(ear),
                                    chunk.getReadPointer(ear) + n);
    }

    const std::array<int, 4> ambixOf{0, 3, 1, 2}; // the decoder's W X Y Z in the chain's channels
    double worst = 0.0;
    // Checking every 37th frame keeps the slow direct sum affordable while still landing at varied
    // positions within the blocks.
    for (int ear = 0; ear < 2; ++ear)
        for (int n = block; n < frames; n += 37)
        {
            double expected = 0.0;
            for (int ch = 0; ch < 4; ++ch)
            {
                // Plain convolution, with the input shifted by one block. The bound k <= n - block
                // stops at the first input sample, as nothing came before it: at n = block, just
                // the first tap counts.
                const auto& taps = decoder.filter(ch, ear);
                for (int k = 0; k < (int)taps.size() && k <= n - block; ++k)
                    expected += taps[(size_t)k] * ambix[(size_t)ambixOf[(size_t)ch]][(size_t)(n - block - k)];
            }
            worst = std::max(worst, std::abs(got[(size_t)ear][(size_t)n] - expected));
        }
    EXPECT_LT(worst, 1e-9);
    // Before the first block is complete there is nothing to play, so the output has to be exactly
    // zero, not merely small.
    for (int n = 0; n < block; ++n)
        ASSERT_EQ(got[0][(size_t)n], 0.0);
}

TEST(BinauralDecoder, DiffuseFieldComesOutFlat)
{
    // Uncorrelated sources all round add in power, so each ear's diffuse spectrum is the mean of
    // the directions' power spectra: 240 directions spread evenly (a Fibonacci lattice).
    juce::String error;
    const auto set = SofaReader::read(SofaReader::defaultFile(), 48000.0, error);
    if (set == nullptr)
        GTEST_SKIP() << "default head-related set: " << error;
    const BinauralDecoder decoder(*set);

    const int size = 4 * decoder.getLength();
    std::array<std::vector<double>, 2> diffuse;
    constexpr int directions = 240;
    for (int i = 0; i < directions; ++i)
    {
        // Equal steps in z cut the sphere into bands of equal area, so every direction can carry
        // the same weight. Here z runs from about 0.996 down to -0.996, never quite reaching the
        // poles.
        const double z = 1.0 - (2.0 * i + 1.0) / directions;
        // Each direction turns by the golden angle, about 137.5 degrees, which keeps neighbouring
        // points from lining up.
        const double azimuth = i * M_PI * (3.0 - std::sqrt(5.0));
        const double r = std::sqrt(1.0 - z * z);
        // Plane-wave gains in the decoder's W X Y Z order, with W at 1; the filter sum below
        // yields the ear's response to that one direction.
        const std::array<double, 4> gains{1.0, r * std::cos(azimuth), r * std::sin(azimuth), z};
        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<double> ir((size_t)decoder.getLength(), 0.0);
            for (int ch = 0; ch < 4; ++ch)
                for (size_t n = 0; n < ir.size(); ++n)
                    ir[n] += gains[(size_t)ch] * decoder.filter(ch, ear)[n];
            const auto power = EarAnalysis::powerSpectrum(ir, size);
            diffuse[(size_t)ear].resize(power.size());
            // Power is averaged, not the responses themselves, because summing responses would let
            // directions cancel each other as if their sources were correlated.
            for (size_t k = 0; k < power.size(); ++k)
                diffuse[(size_t)ear][k] += power[k] / directions;
        }
    }

    for (int ear = 0; ear < 2; ++ear)
    {
        const auto bands = EarAnalysis::bandLevelsDb(diffuse[(size_t)ear], size, 48000.0, 100.0, 12000.0);
        const auto [low, high] = std::minmax_element(bands.begin(), bands.end());
        double mean = 0.0;
        for (const double b : bands)
            mean += b / (double)bands.size();
        std::printf("%s ear diffuse field: %+.2f to %+.2f dB about its mean, 100 Hz to 12 kHz\n",
                    ear == 0 ? "left" : "right", *low - mean, *high - mean);
        // Limits are relative to the mean band level in dB, so an overall gain in the filters does
        // not matter, just the shape of the spectrum.
        EXPECT_LE(*high - mean, 3.0);
        EXPECT_GE(*low - mean, -3.0);
    }
}
} // namespace
} // namespace kalto
