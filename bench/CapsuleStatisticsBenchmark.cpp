// What the converter's capsule measurement costs per frame, to set against the chain's cost per
// frame (Chain/512) from the same run: bench/ratios.py prints the share.

#include "take/ChannelStatistics.h"

#include <benchmark/benchmark.h>

namespace kalto
{
namespace
{
void CapsuleStatistics(benchmark::State& state)
{
    const int n = (int)state.range(0);
    juce::AudioBuffer<double> block(4, n);
    juce::Random random(3);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < n; ++i)
            block.setSample(ch, i, 0.5 * (2.0 * random.nextDouble() - 1.0));

    ChannelStatistics statistics;
    for (auto _ : state)
    {
        statistics.add(block, 0, n);
        benchmark::DoNotOptimize(statistics);
    }
    using benchmark::Counter;
    state.counters["frame_time"] = Counter((double)n, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["realtime_factor"] = Counter((double)n / 48000.0, Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK(CapsuleStatistics)->Arg(512);
} // namespace kalto
