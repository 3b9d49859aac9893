#pragma once

#include "core/BinauralDecoder.h"
#include "core/OutputStage.h"
#include "core/RealFft.h"

#include <memory>

namespace kalto
{
// Two ears from the chain's ambiX: left in channel 0, right in channel 1, through the filters a
// BinauralDecoder designed from the head-related set. The eight filters run by overlap-save
// convolution in blocks four times the filters' length, so per frame it costs six real FFTs of
// five filter lengths shared over four, whatever the filters hold; a whole block is gathered
// before it is heard, which with the decoder's own delay is the stage's latency.
class BinauralStage : public OutputStage
{
public:
    // The filters must be designed at the rate the stage is prepared at; many stages may share them.
    explicit BinauralStage(std::shared_ptr<const BinauralDecoder> decoder);

    void prepare(double sampleRate, int maximumFrames) override;
    void process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept override;
    int getLatencyFrames() const noexcept override;

    const BinauralDecoder* getDecoder() const noexcept { return decoder.get(); }

    // The transforms' size for filters of filterLength taps.
    static int transformSizeFor(int filterLength) noexcept { return 5 * filterLength; }

    // Plans the transforms that designing the filters at a rate and running them will need, for a
    // set no longer than the filters' least length: FFTW keeps what it planned, so those plans are
    // then found at once. Takes about as long as reading the default set's file, alongside which
    // it can run.
    static void planAhead(double sampleRate);

private:
    void processBlock() noexcept;

    std::shared_ptr<const BinauralDecoder> decoder;
    std::unique_ptr<RealFft> fft;
    int filterLength = 0, blockFrames = 0, position = 0;

    // Per decoder channel and ear, the filter's spectrum (divided by the transform's size, which
    // the inverse does not divide by).
    std::array<std::array<RealFft::Buffer<RealFft::Complex>, 2>, 4> filterSpectra;
    // Per decoder channel, the filter's length of earlier input and then the block being gathered;
    // and its spectrum.
    std::array<RealFft::Buffer<double>, 4> input;
    std::array<RealFft::Buffer<RealFft::Complex>, 4> spectra;
    std::array<RealFft::Buffer<RealFft::Complex>, 2> sums;
    // The last block's ears (after a filter length that wraps round), heard while the next gathers.
    std::array<RealFft::Buffer<double>, 2> ears;
};
} // namespace kalto
