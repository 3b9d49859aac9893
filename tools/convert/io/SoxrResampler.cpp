/*
 * Runs one libsoxr stream: process feeds it blocks, and flush draws out what the filter still
 * holds once the last block is in. Both go through run, which passes each stretch of output to the
 * sink. The filter's state carries over between calls, so blocks must come in order, and getError
 * has to be checked before the first of them.
 */
#include "io/SoxrResampler.h"

#include <soxr.h>

#include <vector>

namespace kalto
{
SoxrResampler::SoxrResampler(double inputRate, double outputRate, int numChannels)
    : channels(numChannels), ratio(outputRate / inputRate)
{
    const auto io = soxr_io_spec(SOXR_FLOAT64_S, SOXR_FLOAT64_S);
    const auto quality = soxr_quality_spec(SOXR_VHQ, 0);
    const auto runtime = soxr_runtime_spec(1);
    soxr_error_t failure = nullptr;
    resampler = soxr_create(inputRate, outputRate, (unsigned)numChannels, &failure, &io, &quality, &runtime);
    if (failure != nullptr)
        error = juce::String("cannot resample: ") + failure;
}

SoxrResampler::~SoxrResampler()
{
    soxr_delete(resampler);
}

juce::Result SoxrResampler::process(const juce::AudioBuffer<double>& block, int start, int numFrames,
                                    const Sink& sink)
{
    std::vector<const double*> input((size_t)channels);
    for (int ch = 0; ch < channels; ++ch)
        input[(size_t)ch] = block.getReadPointer(ch, start);
    return run(input.data(), numFrames, sink);
}

juce::Result SoxrResampler::flush(const Sink& sink)
{
    return run(nullptr, 0, sink);
}

juce::Result SoxrResampler::run(const double* const* input, int numFrames, const Sink& sink)
{
    jassert(resampler != nullptr);
    // Room for the frames this input yields and 1024 more for those the filter held back: 480
    // frames from 48000 to 96000 Hz get 960 + 1024 = 1984. A larger output only takes more passes
    // of the loop.
    const int room = (int)(numFrames * ratio) + 1024;
    output.setSize(channels, room, false, false, true);
    std::vector<double*> out((size_t)channels);
    for (int ch = 0; ch < channels; ++ch)
        out[(size_t)ch] = output.getWritePointer(ch);

    std::vector<const double*> in(input != nullptr ? input : nullptr,
                                  input != nullptr ? input + channels : nullptr);
    size_t consumed = 0;
    for (;;)
    {
        size_t taken = 0, made = 0;
        const size_t remaining = (size_t)numFrames - consumed;
        // A null input asks for the tail.
        const void* from = input != nullptr ? (const void*)in.data() : nullptr;
        if (auto failure =
                soxr_process(resampler, from, remaining, &taken, (void*)out.data(), (size_t)room, &made);
            failure != nullptr)
            return juce::Result::fail(juce::String("resampling failed: ") + failure);
        // The sink has to be done with the frames when it returns, as the next pass writes over
        // them.
        if (made > 0)
            if (auto sunk = sink(output, (int)made); sunk.failed())
                return sunk;
        // libsoxr may take only part of the input at once, so the next pass starts after what it
        // took.
        consumed += taken;
        if (input != nullptr)
            for (auto& pointer : in)
                pointer += taken;
        // Done once the input is used up and the output no longer fills the room it had.
        if (consumed >= (size_t)numFrames && made < (size_t)room)
            return juce::Result::ok();
    }
}
} // namespace kalto
