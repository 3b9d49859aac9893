#include "core/BinauralDecoder.h"

#include "core/ComplexFft.h"
#include "core/RealFft.h"

#include <cmath>
#include <functional>

namespace kalto
{
namespace
{
using Complex = std::complex<double>;
using Vector3 = std::array<double, 3>;
using Matrix4 = std::array<std::array<double, 4>, 4>;

// Each B-format channel's power in a diffuse field of unit pressure, in SN3D.
constexpr std::array<double, 4> diffusePower{1.0, 1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};

// The equaliser's band, the boost it may give and the smoothing it works on.
constexpr double equalisedFromHz = 100.0, equalisedToHz = 16000.0;
constexpr double maximumBoostDb = 10.0, maximumCutDb = 20.0;
constexpr double smoothingOctaves = 1.0 / 3.0;

// The corners of a cube standing on a face, front-left first: a regular layout whose first-order
// decode is exact and equally loud in every direction.
std::vector<Vector3> cubeCorners()
{
    const double elevation = std::atan(1.0 / std::sqrt(2.0));
    std::vector<Vector3> corners;
    for (const double sign : {1.0, -1.0})
        for (const double azimuthDegrees : {45.0, 135.0, 225.0, 315.0})
        {
            const double azimuth = azimuthDegrees * M_PI / 180.0;
            corners.push_back({std::cos(elevation) * std::cos(azimuth),
                               std::cos(elevation) * std::sin(azimuth), sign * std::sin(elevation)});
        }
    return corners;
}

int nearestMeasurement(const HeadRelatedSet& set, const Vector3& direction)
{
    int best = 0;
    double bestDot = -2.0;
    for (size_t m = 0; m < set.measurements.size(); ++m)
    {
        const auto& d = set.measurements[m].direction;
        const double dot = d[0] * direction[0] + d[1] * direction[1] + d[2] * direction[2];
        if (dot > bestDot)
        {
            bestDot = dot;
            best = (int)m;
        }
    }
    return best;
}

// Solves a x = b by elimination with partial pivoting.
std::array<double, 4> solve(Matrix4 a, std::array<double, 4> b)
{
    for (int col = 0; col < 4; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::abs(a[(size_t)row][(size_t)col]) > std::abs(a[(size_t)pivot][(size_t)col]))
                pivot = row;
        std::swap(a[(size_t)col], a[(size_t)pivot]);
        std::swap(b[(size_t)col], b[(size_t)pivot]);
        for (int row = col + 1; row < 4; ++row)
        {
            const double factor = a[(size_t)row][(size_t)col] / a[(size_t)col][(size_t)col];
            for (int k = col; k < 4; ++k)
                a[(size_t)row][(size_t)k] -= factor * a[(size_t)col][(size_t)k];
            b[(size_t)row] -= factor * b[(size_t)col];
        }
    }
    std::array<double, 4> x{};
    for (int row = 3; row >= 0; --row)
    {
        double sum = b[(size_t)row];
        for (int k = row + 1; k < 4; ++k)
            sum -= a[(size_t)row][(size_t)k] * x[(size_t)k];
        x[(size_t)row] = sum / a[(size_t)row][(size_t)row];
    }
    return x;
}

std::array<double, 4> encode(const Vector3& d)
{
    return {1.0, d[0], d[1], d[2]};
}

// Room for realFilter()'s transform, which the filters of one design share.
struct Scratch
{
    explicit Scratch(const RealFft& fft)
        : spectrum(RealFft::allocateComplex(fft.getBins())), signal(RealFft::allocateReal(fft.getSize()))
    {
    }

    RealFft::Buffer<Complex> spectrum;
    RealFft::Buffer<double> signal;
};

// A real filter of `length` taps from its spectrum on bins 0 to size / 2 (the rest mirrored); the
// last eighth fades out so the cut leaves no step.
std::vector<double> realFilter(const RealFft& fft, Scratch& scratch, int length,
                               const std::function<Complex(int)>& bin)
{
    const int size = fft.getSize();
    auto& spectrum = scratch.spectrum;
    for (int k = 0; k <= size / 2; ++k)
        spectrum[k] = bin(k);
    spectrum[0] = spectrum[0].real();
    spectrum[size / 2] = spectrum[size / 2].real();
    auto& signal = scratch.signal;
    fft.inverse(spectrum.get(), signal.get());

    std::vector<double> taps((size_t)length);
    const int fade = length / 8;
    for (int n = 0; n < length; ++n)
    {
        const int fromEnd = length - n;
        const double gain = fromEnd > fade ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * fromEnd / (fade + 1));
        taps[(size_t)n] = signal[n] / size * gain;
    }
    return taps;
}
} // namespace

BinauralDecoder::BinauralDecoder(const HeadRelatedSet& set) : sampleRate(set.sampleRate)
{
    jassert(!set.measurements.empty() && set.length > 0 && sampleRate > 0.0);

    // A quarter of the filter goes before the responses, for the zero-phase crossover and
    // equaliser to ring into.
    length = lengthFor(sampleRate, set.length);
    delayFrames = length / 4;
    designSize = designSizeFor(length);
    const RealFft fft(designSize);
    const int bins = fft.getBins();
    const auto frequencyOf = [this](int k) { return k * sampleRate / designSize; };

    // The plain decode: the pseudo-inverse of the loudspeakers' encoding, built on the directions
    // actually measured so that re-encoding the feeds gives the B-format back. A touch of
    // regularisation keeps a set with few directions solvable.
    Matrix4 gram{};
    for (const auto& corner : cubeCorners())
    {
        const int m = nearestMeasurement(set, corner);
        loudspeakers.push_back({set.measurements[(size_t)m].direction, m, {}});
        const auto e = encode(loudspeakers.back().direction);
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < 4; ++j)
                gram[i][j] += e[i] * e[j];
    }
    for (size_t i = 0; i < 4; ++i)
        gram[i][i] += 1.0e-9 * (double)loudspeakers.size();
    for (auto& speaker : loudspeakers)
        speaker.decode = solve(gram, encode(speaker.direction));

    // max-rE, scaled so a diffuse field feeds the loudspeakers as much energy as the plain decode.
    highWeights = {1.0, maxReFirstOrder, maxReFirstOrder, maxReFirstOrder};
    double plainEnergy = 0.0, maxReEnergy = 0.0;
    for (const auto& speaker : loudspeakers)
        for (size_t ch = 0; ch < 4; ++ch)
        {
            const double gain = speaker.decode[ch];
            plainEnergy += gain * gain * diffusePower[ch];
            maxReEnergy += gain * gain * highWeights[ch] * highWeights[ch] * diffusePower[ch];
        }
    for (auto& weight : highWeights)
        weight *= std::sqrt(plainEnergy / maxReEnergy);

    // The loudspeakers' ear responses.
    Scratch scratch(fft);
    std::vector<std::array<RealFft::Buffer<Complex>, 2>> responses(loudspeakers.size());
    for (size_t s = 0; s < loudspeakers.size(); ++s)
    {
        const auto& measured = set.measurements[(size_t)loudspeakers[s].measurement];
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& ir = ear == left ? measured.left : measured.right;
            auto& signal = scratch.signal;
            std::fill_n(signal.get(), designSize, 0.0);
            for (size_t n = 0; n < ir.size() && n < (size_t)designSize; ++n)
                signal[(int)n] = ir[n];
            auto& spectrum = responses[s][(size_t)ear];
            spectrum = RealFft::allocateComplex(bins);
            fft.forward(signal.get(), spectrum.get());
        }
    }

    // Decode, crossover and ear responses, per channel and ear, on bins 0 to designSize / 2.
    std::array<std::array<std::vector<Complex>, 2>, 4> rendered;
    for (int ch = 0; ch < 4; ++ch)
    {
        const auto weight = crossedWeight(ch);
        for (int ear = 0; ear < 2; ++ear)
        {
            auto& out = rendered[(size_t)ch][(size_t)ear];
            out.assign((size_t)bins, {});
            for (size_t s = 0; s < loudspeakers.size(); ++s)
                for (int k = 0; k < bins; ++k)
                    out[(size_t)k] +=
                        loudspeakers[s].decode[(size_t)ch] * responses[s][(size_t)ear][(size_t)k];
            for (int k = 0; k < bins; ++k)
                out[(size_t)k] *= weight[(size_t)k];
        }
    }

    // The render's diffuse-field power, both ears together so the equaliser keeps their balance,
    // smoothed over a third of an octave.
    std::vector<double> power((size_t)bins), cumulative((size_t)bins + 1, 0.0);
    for (int k = 0; k < bins; ++k)
    {
        for (size_t ch = 0; ch < 4; ++ch)
            for (size_t ear = 0; ear < 2; ++ear)
                power[(size_t)k] += 0.5 * diffusePower[ch] * std::norm(rendered[ch][ear][(size_t)k]);
        cumulative[(size_t)k + 1] = cumulative[(size_t)k] + power[(size_t)k];
    }
    const double top = juce::jmin(equalisedToHz, 0.45 * sampleRate);
    const auto smoothedDb = [&](double hz)
    {
        const double spread = std::pow(2.0, smoothingOctaves / 2.0);
        const int from = juce::jlimit(1, bins - 1, (int)std::floor(hz / spread * designSize / sampleRate));
        const int to =
            juce::jlimit(from + 1, bins, (int)std::ceil(hz * spread * designSize / sampleRate) + 1);
        const double mean = (cumulative[(size_t)to] - cumulative[(size_t)from]) / (to - from);
        return 10.0 * std::log10(juce::jmax(mean, 1.0e-20));
    };

    // The correction keeps the set's level: it is referred to the response's mean over 200 Hz to
    // 2 kHz on a logarithmic frequency scale, where a head colours little.
    double reference = 0.0;
    int referencePoints = 0;
    for (double hz = 200.0; hz <= 2000.0; hz *= std::pow(2.0, 1.0 / 12.0), ++referencePoints)
        reference += smoothedDb(hz);
    reference /= referencePoints;

    equaliser.resize((size_t)bins);
    for (int k = 0; k < bins; ++k)
    {
        const double hz = juce::jlimit(equalisedFromHz, top, frequencyOf(k));
        const double correctionDb = juce::jlimit(-maximumCutDb, maximumBoostDb, reference - smoothedDb(hz));
        equaliser[(size_t)k] = std::pow(10.0, correctionDb / 20.0);
    }

    const auto delay = delayPhasors();
    for (int ch = 0; ch < 4; ++ch)
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& out = rendered[(size_t)ch][(size_t)ear];
            filters[(size_t)ch][(size_t)ear] =
                realFilter(fft, scratch, length,
                           [&](int k) { return out[(size_t)k] * equaliser[(size_t)k] * delay[(size_t)k]; });
        }
}

int BinauralDecoder::lengthFor(double rate, int setLength) noexcept
{
    // 40 ms of filter holds the ear responses and the equaliser's low end.
    return ComplexFft::nextPowerOfTwo(juce::jmax((int)std::ceil(rate * 0.04), 2 * setLength));
}

std::vector<std::array<double, 3>> BinauralDecoder::loudspeakerDirections()
{
    return cubeCorners();
}

std::vector<std::complex<double>> BinauralDecoder::crossedWeight(int channel) const
{
    // A raised-cosine blend over an octave centred on the crossover, on a logarithmic scale; real,
    // so both bands keep their phase.
    std::vector<Complex> weight((size_t)(designSize / 2 + 1));
    for (size_t k = 0; k < weight.size(); ++k)
    {
        const double hz = (double)k * sampleRate / designSize;
        const double octaves = hz > 0.0 ? std::log2(hz / crossoverHz) : -1.0;
        const double high = octaves <= -0.5  ? 0.0
                            : octaves >= 0.5 ? 1.0
                                             : 0.5 - 0.5 * std::cos(M_PI * (octaves + 0.5));
        weight[k] = (1.0 - high) + high * highWeights[(size_t)channel];
    }
    return weight;
}

std::vector<std::complex<double>> BinauralDecoder::delayPhasors() const
{
    // The whole delay that makes the zero-phase parts causal, per design bin.
    std::vector<Complex> phasors((size_t)(designSize / 2 + 1));
    for (size_t k = 0; k < phasors.size(); ++k)
        phasors[k] = std::polar(1.0, -2.0 * M_PI * (double)k * delayFrames / designSize);
    return phasors;
}

std::vector<double> BinauralDecoder::feedFilter(int loudspeaker, int channel) const
{
    const RealFft fft(designSize);
    Scratch scratch(fft);
    const auto weight = crossedWeight(channel);
    const auto delay = delayPhasors();
    const double decode = loudspeakers[(size_t)loudspeaker].decode[(size_t)channel];
    return realFilter(fft, scratch, length,
                      [&](int k)
                      { return decode * weight[(size_t)k] * equaliser[(size_t)k] * delay[(size_t)k]; });
}
} // namespace kalto
