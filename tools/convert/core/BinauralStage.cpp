#include "core/BinauralStage.h"

#include "dsp/VectorKernels.h"

namespace kalto
{
namespace
{
// The chain's ambiX channels of the decoder's W, X, Y and Z.
constexpr std::array<int, 4> chainChannelOf{0, 3, 1, 2};
} // namespace

BinauralStage::BinauralStage(std::shared_ptr<const BinauralDecoder> d) : decoder(std::move(d)) {}

void BinauralStage::prepare(double sampleRate, int)
{
    jassert(decoder != nullptr && juce::approximatelyEqual(decoder->getSampleRate(), sampleRate));
    juce::ignoreUnused(sampleRate);

    // A transform of five filter lengths yields four lengths of output per block. FFTW's real
    // transforms of 5 * 2^k points cost about a fifth less per output frame here than those of
    // four or eight lengths (10240 points against 8192 and 16384, at 48 kHz); longer blocks save
    // little more, as the transforms grow with them.
    filterLength = decoder->getLength();
    const int size = transformSizeFor(filterLength);
    blockFrames = size - filterLength;
    fft = std::make_unique<RealFft>(size);
    const int bins = fft->getBins();

    auto taps = RealFft::allocateReal(size);
    for (int ch = 0; ch < 4; ++ch)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& filter = decoder->filter(ch, ear);
            for (int n = 0; n < size; ++n)
                taps[n] = n < (int)filter.size() ? filter[(size_t)n] / size : 0.0;
            auto& spectrum = filterSpectra[(size_t)ch][(size_t)ear];
            spectrum = RealFft::allocateComplex(bins);
            fft->forward(taps.get(), spectrum.get());
        }
        input[(size_t)ch] = RealFft::allocateReal(size);
        spectra[(size_t)ch] = RealFft::allocateComplex(bins);
    }
    for (int ear = 0; ear < 2; ++ear)
    {
        sums[(size_t)ear] = RealFft::allocateComplex(bins);
        ears[(size_t)ear] = RealFft::allocateReal(size);
    }
    position = 0;
}

void BinauralStage::planAhead(double sampleRate)
{
    const int length = BinauralDecoder::lengthFor(sampleRate, 0);
    // In the order they are needed: the design's first.
    RealFft design(BinauralDecoder::designSizeFor(length));
    RealFft render(transformSizeFor(length));
}

int BinauralStage::getLatencyFrames() const noexcept
{
    return fft != nullptr ? blockFrames + decoder->getDelayFrames() : 0;
}

void BinauralStage::process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept
{
    for (int done = 0; done < numFrames;)
    {
        const int run = juce::jmin(numFrames - done, blockFrames - position);
        for (size_t ch = 0; ch < 4; ++ch)
            std::copy_n(chunk.getReadPointer(chainChannelOf[ch], done), run,
                        input[ch].get() + filterLength + position);
        for (int ear = 0; ear < 2; ++ear)
            std::copy_n(ears[(size_t)ear].get() + filterLength + position, run,
                        chunk.getWritePointer(ear, done));
        position += run;
        done += run;
        if (position == blockFrames)
        {
            processBlock();
            position = 0;
        }
    }
}

void BinauralStage::processBlock() noexcept
{
    const int size = fft->getSize();
    const int bins = fft->getBins();
    for (size_t ch = 0; ch < 4; ++ch)
        fft->forward(input[ch].get(), spectra[ch].get());

    // Each ear's spectrum: the four channels' products summed bin by bin.
    std::array<const double*, 4> x{};
    for (size_t ch = 0; ch < 4; ++ch)
        x[ch] = reinterpret_cast<const double*>(spectra[ch].get());
    for (size_t ear = 0; ear < 2; ++ear)
    {
        std::array<const double*, 4> f{};
        for (size_t ch = 0; ch < 4; ++ch)
            f[ch] = reinterpret_cast<const double*>(filterSpectra[ch][ear].get());
        VectorKernels::complexMultiplyAccumulate(x.data(), f.data(), 4,
                                                 reinterpret_cast<double*>(sums[ear].get()), bins);
        // Every frame of the last block has been heard by now. The first filter length of the
        // circular result wraps round; the rest is the block's, heard from there.
        fft->inverse(sums[ear].get(), ears[ear].get());
    }

    // Keep the block's last filter length for the next one.
    for (auto& channel : input)
        std::copy(channel.get() + size - filterLength, channel.get() + size, channel.get());
}
} // namespace kalto
