// The conversion chain with every stage active (low-cut on, correction on, rotation 37 degrees,
// ambiX) at 48 kHz, against two baselines measured in the same run: the same arithmetic as plain
// scalar loops, and the same plain chain with its four correction filters done by the framework's
// FIR filter. bench/ratios.py turns a JSON run into ns per frame and ratios.

#include "support/ReferenceChain.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <cstring>

using namespace testsupport;

namespace
{
constexpr double sampleRate = 48000.0;

Settings everyStageActive()
{
    Settings settings;
    settings.lowCut = true;
    settings.coincidence = true;
    settings.rotationDegrees = 37.0f;
    settings.outputFormat = kalto::BFormatConvention::ambix;
    return settings;
}

// The chain alone, as the converter drives it, set up and prepared so every ramp starts idle.
std::unique_ptr<kalto::ABConversionChain> preparedChain(const Settings& s, int blockLength)
{
    auto chain = std::make_unique<kalto::ABConversionChain>();
    chain->setSettings(s);
    chain->prepare(sampleRate, blockLength);
    return chain;
}

// The framework's FIR filter behind the interface the plain chain expects of its filters.
class FrameworkFir
{
public:
    void initialize(const std::vector<double>& table)
    {
        filter.coefficients = new juce::dsp::FIR::Coefficients<double>(table.data(), table.size());
        filter.prepare({sampleRate, 4096, 1});
    }

    void process(double* samples, int numSamples)
    {
        double* channels[] = {samples};
        juce::dsp::AudioBlock<double> block(channels, 1, (size_t)numSamples);
        filter.process(juce::dsp::ProcessContextReplacing<double>(block));
    }

private:
    juce::dsp::FIR::Filter<double> filter;
};

// Each iteration processes fresh input: the chain attenuates, and feeding it its own output
// would drift into subnormal numbers. The copy costs the same in every variant.
class Source
{
public:
    void fill(juce::AudioBuffer<double>& block)
    {
        const int n = block.getNumSamples();
        if (position + n > signal.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 4; ++ch)
            std::memcpy(block.getWritePointer(ch), signal.getReadPointer(ch, position),
                        sizeof(double) * (size_t)n);
        position += n;
    }

private:
    juce::AudioBuffer<double> signal = noise<double>(1 << 16, 1);
    int position = 0;
};

void setFrameCounters(benchmark::State& state, int framesPerIteration)
{
    using benchmark::Counter;
    // Seconds per sample frame (shown with an SI prefix, e.g. "20.1ns").
    state.counters["frame_time"] =
        Counter((double)framesPerIteration, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["realtime_factor"] =
        Counter((double)framesPerIteration / sampleRate, Counter::kIsIterationInvariantRate);
}

template <typename Process> void run(benchmark::State& state, int n, Process&& process)
{
    juce::AudioBuffer<double> block(4, n);
    Source source;
    for (auto _ : state)
    {
        source.fill(block);
        process(block);
        benchmark::DoNotOptimize(block.getWritePointer(0));
        benchmark::ClobberMemory();
    }
    setFrameCounters(state, n);
}

void Chain(benchmark::State& state)
{
    const int n = (int)state.range(0);
    auto chain = preparedChain(everyStageActive(), n);
    run(state, n, [&](juce::AudioBuffer<double>& block) { chain->process(block); });
}

void ScalarBaseline(benchmark::State& state)
{
    const int n = (int)state.range(0);
    ReferenceChain<> chain(everyStageActive(), sampleRate);
    run(state, n, [&](juce::AudioBuffer<double>& block) { chain.process(block); });
}

void FrameworkFirBaseline(benchmark::State& state)
{
    const int n = (int)state.range(0);
    ReferenceChain<FrameworkFir> chain(everyStageActive(), sampleRate);
    run(state, n, [&](juce::AudioBuffer<double>& block) { chain.process(block); });
}

// Every fade and ramp running at once: the settings flip whenever the 0.2-second fades have ended,
// which also restarts the rotation and matrix ramps.
Settings everyStageFadedOut()
{
    Settings settings;
    settings.lowCut = false;
    settings.coincidence = false;
    settings.rotationDegrees = -37.0f;
    settings.orientation = kalto::Orientation::endfire;
    settings.outputFormat = kalto::BFormatConvention::fuma;
    return settings;
}

template <typename Apply, typename Process>
void runWhileFading(benchmark::State& state, int n, Apply&& applySettings, Process&& process)
{
    const int blocksPerFade = ((int)(0.2 * sampleRate) + n - 1) / n;
    int blocks = 0;
    run(state, n,
        [&](juce::AudioBuffer<double>& block)
        {
            if (blocks % blocksPerFade == 0)
                applySettings((blocks / blocksPerFade) % 2 == 0 ? everyStageFadedOut() : everyStageActive());
            ++blocks;
            process(block);
        });
}

void ChainWhileFading(benchmark::State& state)
{
    const int n = (int)state.range(0);
    auto chain = preparedChain(everyStageActive(), n);
    runWhileFading(
        state, n, [&](const Settings& s) { chain->setSettings(s); },
        [&](juce::AudioBuffer<double>& block) { chain->process(block); });
}

void ScalarBaselineWhileFading(benchmark::State& state)
{
    const int n = (int)state.range(0);
    ReferenceChain<> chain(everyStageActive(), sampleRate);
    runWhileFading(
        state, n, [&](const Settings& s) { chain.apply(s); },
        [&](juce::AudioBuffer<double>& block) { chain.process(block); });
}

// The chain with the kernels capped to one instruction-set level (0 baseline, 1 AVX2, 2 AVX-512).
void ChainAtLevel(benchmark::State& state)
{
    const auto level = (kalto::VectorKernels::Level)state.range(1);
    if ((int)level > (int)kalto::VectorKernels::getSupportedLevel())
    {
        state.SkipWithError("level not supported here");
        return;
    }
    kalto::VectorKernels::limitLevel(level);
    Chain(state);
    kalto::VectorKernels::limitLevel(kalto::VectorKernels::Level::avx512);
}

// The four correction filters alone, to separate their share from the rest of the chain.
template <typename Fir> void CorrectionFiltersOnly(benchmark::State& state)
{
    const int n = (int)state.range(0);
    std::array<Fir, 4> filters;
    for (int ch = 0; ch < 4; ++ch)
        filters[(size_t)ch].initialize(ch == 0 ? *kalto::correctionTableW(48000)
                                               : *kalto::correctionTableXYZ(48000));
    run(state, n,
        [&](juce::AudioBuffer<double>& block)
        {
            for (int ch = 0; ch < 4; ++ch)
                filters[(size_t)ch].process(block.getWritePointer(ch), n);
        });
}

class LaneFir
{
public:
    void initialize(const std::vector<double>& table) { filter.initialize(table); }
    void process(double* samples, int numSamples) { filter.processSamples(samples, numSamples); }

private:
    juce::FIRFilter<double, kalto::correctionFilterTaps> filter;
};

void blockSizes(benchmark::internal::Benchmark* b)
{
    for (int n : {32, 64, 512, 2048})
        b->Arg(n);
}

BENCHMARK(Chain)->Apply(blockSizes);
BENCHMARK(ScalarBaseline)->Apply(blockSizes);
BENCHMARK(FrameworkFirBaseline)->Apply(blockSizes);
BENCHMARK(ChainWhileFading)->Arg(512);
BENCHMARK(ScalarBaselineWhileFading)->Arg(512);
BENCHMARK(ChainAtLevel)->ArgsProduct({{512}, {0, 1, 2}});
BENCHMARK_TEMPLATE(CorrectionFiltersOnly, LaneFir)->Arg(512);
BENCHMARK_TEMPLATE(CorrectionFiltersOnly, ReferenceFir)->Arg(512);
BENCHMARK_TEMPLATE(CorrectionFiltersOnly, FrameworkFir)->Arg(512);

// The baselines are only meaningful if they compute what the chain computes.
bool baselinesMatchTheChain()
{
    const int n = 512;
    auto chain = preparedChain(everyStageActive(), n);
    ReferenceChain<> scalar(everyStageActive(), sampleRate);
    ReferenceChain<FrameworkFir> framework(everyStageActive(), sampleRate);
    juce::AudioBuffer<double> a(4, n), b(4, n), c(4, n);
    Source sa, sb, sc;
    for (int k = 0; k < 20; ++k)
    {
        sa.fill(a), sb.fill(b), sc.fill(c);
        chain->process(a);
        scalar.process(b);
        framework.process(c);
        for (int ch = 0; ch < 4; ++ch)
            if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(double) * n) != 0 ||
                std::memcmp(a.getReadPointer(ch), c.getReadPointer(ch), sizeof(double) * n) != 0)
                return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    if (!baselinesMatchTheChain())
    {
        std::fprintf(stderr, "the baselines' output differs from the chain's\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
