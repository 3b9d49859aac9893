#include "core/BinauralStage.h"

namespace kalto
{
namespace
{
// The chain's ambiX channels of the decoder's W, X, Y and Z.
constexpr std::array<int, 4> chainChannelOf{0, 3, 1, 2};
} // namespace

BinauralStage::BinauralStage(std::shared_ptr<const HeadRelatedSet> s) : set(std::move(s)) {}

void BinauralStage::prepare(double sampleRate, int)
{
    jassert(set != nullptr && juce::approximatelyEqual(set->sampleRate, sampleRate));
    juce::ignoreUnused(sampleRate);
    decoder = std::make_unique<BinauralDecoder>(*set);

    // Blocks of half the filter: two partitions, and FFTs twice the block.
    blockFrames = decoder->getLength() / 2;
    partitions = (decoder->getLength() + blockFrames - 1) / blockFrames;
    const int size = 2 * blockFrames;
    const int bins = blockFrames + 1;
    fft = std::make_unique<ComplexFft>(size);

    Spectrum scratch((size_t)size);
    for (int ch = 0; ch < 4; ++ch)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& taps = decoder->filter(ch, ear);
            auto& parts = filterParts[(size_t)ch][(size_t)ear];
            parts.assign((size_t)partitions, Spectrum((size_t)bins));
            for (int p = 0; p < partitions; ++p)
            {
                std::fill(scratch.begin(), scratch.end(), ComplexFft::Complex{});
                for (int n = 0; n < blockFrames && p * blockFrames + n < (int)taps.size(); ++n)
                    scratch[(size_t)n] = taps[(size_t)(p * blockFrames + n)];
                fft->forward(scratch.data());
                std::copy(scratch.begin(), scratch.begin() + bins, parts[(size_t)p].begin());
            }
        }
        history[(size_t)ch].assign((size_t)partitions, Spectrum((size_t)bins));
        input[(size_t)ch].assign((size_t)size, 0.0);
    }
    for (auto& ear : output)
        ear.assign((size_t)blockFrames, 0.0);
    first.assign((size_t)size, {});
    second.assign((size_t)size, {});
    ears.assign((size_t)size, {});
    for (auto& sum : sums)
        sum.assign((size_t)bins, {});
    position = 0;
    newest = 0;
}

int BinauralStage::getLatencyFrames() const noexcept
{
    return decoder != nullptr ? blockFrames + decoder->getDelayFrames() : 0;
}

void BinauralStage::process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept
{
    for (int done = 0; done < numFrames;)
    {
        const int run = juce::jmin(numFrames - done, blockFrames - position);
        for (size_t ch = 0; ch < 4; ++ch)
            std::copy_n(chunk.getReadPointer(chainChannelOf[ch], done), run,
                        input[ch].begin() + blockFrames + position);
        for (int ear = 0; ear < 2; ++ear)
            std::copy_n(output[(size_t)ear].begin() + position, run, chunk.getWritePointer(ear, done));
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
    using Complex = ComplexFft::Complex;
    const int size = 2 * blockFrames;

    // Two real channels per complex transform: W and X, then Y and Z.
    for (int n = 0; n < size; ++n)
    {
        first[(size_t)n] = {input[0][(size_t)n], input[1][(size_t)n]};
        second[(size_t)n] = {input[2][(size_t)n], input[3][(size_t)n]};
    }
    fft->forward(first.data());
    fft->forward(second.data());

    newest = (newest + partitions - 1) % partitions;
    std::array<Complex*, 4> latest{};
    for (size_t ch = 0; ch < 4; ++ch)
        latest[ch] = history[ch][(size_t)newest].data();
    const Complex* a = first.data();
    const Complex* b = second.data();
    for (int k = 0; k <= blockFrames; ++k)
    {
        const int mirror = k == 0 ? 0 : size - k;
        const Complex aMirror = std::conj(a[mirror]), bMirror = std::conj(b[mirror]);
        latest[0][k] = {0.5 * (a[k].real() + aMirror.real()), 0.5 * (a[k].imag() + aMirror.imag())};
        latest[1][k] = {0.5 * (a[k].imag() - aMirror.imag()), -0.5 * (a[k].real() - aMirror.real())};
        latest[2][k] = {0.5 * (b[k].real() + bMirror.real()), 0.5 * (b[k].imag() + bMirror.imag())};
        latest[3][k] = {0.5 * (b[k].imag() - bMirror.imag()), -0.5 * (b[k].real() - bMirror.real())};
    }

    // Each ear's spectrum, summed over channels and partitions along the bins, which keeps the
    // innermost loop on contiguous memory.
    std::fill(sums[0].begin(), sums[0].end(), Complex{});
    std::fill(sums[1].begin(), sums[1].end(), Complex{});
    for (int p = 0; p < partitions; ++p)
    {
        const size_t slot = (size_t)((newest + p) % partitions);
        for (size_t ch = 0; ch < 4; ++ch)
        {
            const auto* x = reinterpret_cast<const double*>(history[ch][slot].data());
            for (size_t ear = 0; ear < 2; ++ear)
            {
                const auto* f = reinterpret_cast<const double*>(filterParts[ch][ear][(size_t)p].data());
                auto* sum = reinterpret_cast<double*>(sums[ear].data());
                for (int k = 0; k <= blockFrames; ++k)
                {
                    sum[2 * k] += x[2 * k] * f[2 * k] - x[2 * k + 1] * f[2 * k + 1];
                    sum[2 * k + 1] += x[2 * k] * f[2 * k + 1] + x[2 * k + 1] * f[2 * k];
                }
            }
        }
    }

    // Both ears in one inverse transform: left in the real part, right in the imaginary.
    for (int k = 0; k <= blockFrames; ++k)
    {
        const Complex l = sums[0][(size_t)k], r = sums[1][(size_t)k];
        ears[(size_t)k] = {l.real() - r.imag(), l.imag() + r.real()};
        if (k > 0 && k < blockFrames)
            ears[(size_t)(size - k)] = {l.real() + r.imag(), r.real() - l.imag()};
    }
    fft->inverse(ears.data());

    for (int n = 0; n < blockFrames; ++n)
    {
        output[0][(size_t)n] = ears[(size_t)(blockFrames + n)].real();
        output[1][(size_t)n] = ears[(size_t)(blockFrames + n)].imag();
    }
    for (auto& channel : input)
        std::copy(channel.begin() + blockFrames, channel.end(), channel.begin());
}
} // namespace kalto
