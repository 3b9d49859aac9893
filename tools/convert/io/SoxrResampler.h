#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

struct soxr;

namespace kalto
{
// Converts the sample rate of a stream of blocks with libsoxr at its very-high-quality setting
// (linear phase, passband to 91% of the lower rate's Nyquist), one thread, so the same input always
// gives the same output.
class SoxrResampler
{
public:
    // Gets each stretch of resampled frames, channel by channel.
    using Sink = std::function<juce::Result(const juce::AudioBuffer<double>& block, int numFrames)>;

    SoxrResampler(double inputRate, double outputRate, int numChannels);
    ~SoxrResampler();

    // Any error creating the resampler, or an empty string.
    const juce::String& getError() const noexcept { return error; }

    // Resamples frames [start, start + numFrames) of block's first channels into sink.
    juce::Result process(const juce::AudioBuffer<double>& block, int start, int numFrames, const Sink& sink);

    // The filter's tail, once the input has ended.
    juce::Result flush(const Sink& sink);

private:
    juce::Result run(const double* const* input, int numFrames, const Sink& sink);

    soxr* resampler = nullptr;
    int channels;
    double ratio;
    juce::String error;
    juce::AudioBuffer<double> output;
};
} // namespace kalto
