// What the headphone render costs per frame beyond the chain: the binaural stage alone on the
// default head-related set at 48 kHz, fed the pipeline's chunks, to set against Chain/512 from the
// same run.

#include "core/BinauralStage.h"
#include "io/SofaReader.h"

#include <benchmark/benchmark.h>

namespace kalto
{
namespace
{
void BinauralRender(benchmark::State& state)
{
    constexpr double rate = 48000.0;
    juce::String error;
    const auto set = SofaReader::read(SofaReader::defaultFile(), rate, error, SofaReader::defaultLimitSeconds,
                                      BinauralDecoder::loudspeakerDirections());
    if (set == nullptr)
    {
        state.SkipWithError(("no head-related set: " + error).toRawUTF8());
        return;
    }
    const int n = (int)state.range(0);
    BinauralStage stage(std::make_shared<const BinauralDecoder>(*set));
    stage.prepare(rate, n);

    juce::AudioBuffer<double> chunk(4, n), source(4, n);
    juce::Random random(3);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < n; ++i)
            source.setSample(ch, i, 0.25 * (2.0 * random.nextDouble() - 1.0));

    for (auto _ : state)
    {
        // The stage writes the ears over the chunk, as it does in the pipeline.
        chunk.makeCopyOf(source, true);
        stage.process(chunk, n);
        benchmark::DoNotOptimize(chunk.getReadPointer(0));
    }
    using benchmark::Counter;
    state.counters["frame_time"] = Counter((double)n, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["realtime_factor"] = Counter((double)n / rate, Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK(BinauralRender)->Arg(16384);
} // namespace kalto
