#pragma once

#include "core/BinauralDecoder.h"
#include "core/ComplexFft.h"
#include "core/OutputStage.h"

#include <memory>

namespace kalto
{
// Two ears from the chain's ambiX: left in channel 0, right in channel 1, through the filters a
// BinauralDecoder designs from the head-related set. The eight filters run by uniformly
// partitioned convolution (overlap-save), so the cost per frame is a few short FFTs whatever the
// filters' length; a whole block is gathered before it is heard, which with the decoder's own delay
// is the stage's latency.
class BinauralStage : public OutputStage
{
public:
    // The set must be at the rate the stage is prepared at.
    explicit BinauralStage(std::shared_ptr<const HeadRelatedSet> set);

    void prepare(double sampleRate, int maximumFrames) override;
    void process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept override;
    int getLatencyFrames() const noexcept override;

    const BinauralDecoder* getDecoder() const noexcept { return decoder.get(); }

private:
    void processBlock() noexcept;

    std::shared_ptr<const HeadRelatedSet> set;
    std::unique_ptr<BinauralDecoder> decoder;
    std::unique_ptr<ComplexFft> fft;
    int blockFrames = 0, partitions = 0, position = 0, newest = 0;

    using Spectrum = std::vector<ComplexFft::Complex>;
    // Per decoder channel and ear, the filter's partitions' spectra on bins 0 to size / 2.
    std::array<std::array<std::vector<Spectrum>, 2>, 4> filterParts;
    // Per decoder channel, the last blocks' spectra, a ring with `newest` the latest.
    std::array<std::vector<Spectrum>, 4> history;
    // Per decoder channel, the previous block and the one being gathered.
    std::array<std::vector<double>, 4> input;
    std::array<std::vector<double>, 2> output;
    Spectrum first, second, ears;
    std::array<Spectrum, 2> sums; // per ear, bins 0 to size / 2
};
} // namespace kalto
