/*
 * Reduces impulse responses to levels in dB and to the time lead of one ear over the other. The
 * levels go through powerSpectrum and bandPower, while leftLeadMs multiplies two complex spectra
 * and transforms the product back to time. No state is kept between calls. A power spectrum must
 * travel with the transform size that made it, since bin k stands for k * sampleRate / size Hz.
 */
#include "EarAnalysis.h"

#include "core/ComplexFft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace EarAnalysis
{
namespace
{
// Doubling the length leaves room for zeros, so the circular correlation in leftLeadMs does not
// wrap one response's end onto the other's start. 3000 frames ask for 6000 points and get 8192.
int transformSize(size_t frames)
{
    return kalto::ComplexFft::nextPowerOfTwo(juce::jmax(4096, (int)frames * 2));
}

// A response shorter than size is padded with zeros, a longer one is cut off at size.
std::vector<kalto::ComplexFft::Complex> spectrum(const std::vector<double>& ir, int size)
{
    std::vector<kalto::ComplexFft::Complex> bins((size_t)size);
    for (size_t n = 0; n < ir.size() && n < bins.size(); ++n)
        bins[n] = ir[n];
    kalto::ComplexFft(size).forward(bins.data());
    return bins;
}

// The summed (or mean) power of the bins between two frequencies.
double bandPower(const std::vector<double>& power, int size, double sampleRate, double fromHz, double toHz,
                 bool mean = false)
{
    double sum = 0.0;
    int bins = 0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double hz = (double)k * sampleRate / size;
        // The upper limit is excluded, so two bands that meet at a frequency do not both count its
        // bin.
        if (hz >= fromHz && hz < toHz)
            sum += power[k], ++bins;
    }
    return mean && bins > 0 ? sum / bins : sum;
}
} // namespace

std::vector<double> powerSpectrum(const std::vector<double>& ir, int size)
{
    const auto bins = spectrum(ir, size);
    // The spectrum of a real signal is mirrored above size / 2, so 4096 points need only 2049
    // bins.
    std::vector<double> power((size_t)size / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(bins[k]);
    return power;
}

std::vector<double> bandLevelsDb(const std::vector<double>& ir, double sampleRate, double fromHz, double toHz)
{
    const int size = transformSize(ir.size());
    return bandLevelsDb(powerSpectrum(ir, size), size, sampleRate, fromHz, toHz);
}

std::vector<double> bandLevelsDb(const std::vector<double>& power, int size, double sampleRate, double fromHz,
                                 double toHz)
{
    std::vector<double> levels;
    for (int k = -30; k <= 20; ++k)
    {
        const double centre = 1000.0 * std::pow(2.0, k / 3.0);
        // One percent of slack admits centres just past a round limit: with toHz at 20000, the
        // band at 20159 Hz is kept.
        if (centre < fromHz * 0.99 || centre > toHz * 1.01)
            continue;
        // A sixth of an octave to either side: the 1 kHz band runs from about 891 to 1122 Hz. A
        // band that catches no bin reads -300 dB, not minus infinity, thanks to the 1e-30.
        const double edge = std::pow(2.0, 1.0 / 6.0);
        levels.push_back(
            10.0 *
            std::log10(bandPower(power, size, sampleRate, centre / edge, centre * edge, true) + 1e-30));
    }
    return levels;
}

double levelDb(const std::vector<double>& ir, double sampleRate, double fromHz, double toHz)
{
    const int size = transformSize(ir.size());
    return 10.0 * std::log10(bandPower(powerSpectrum(ir, size), size, sampleRate, fromHz, toHz) + 1e-30);
}

double leftLeadMs(const std::vector<double>& left, const std::vector<double>& right, double sampleRate)
{
    const int size = transformSize(juce::jmax(left.size(), right.size()));
    const auto l = spectrum(left, size), r = spectrum(right, size);
    std::vector<kalto::ComplexFft::Complex> cross((size_t)size);
    for (int k = 0; k < size; ++k)
    {
        // A raised-cosine low-pass from 500 Hz to 900 Hz, the same on both ears.
        const double hz = std::min(k, size - k) * sampleRate / size;
        const double gain = hz <= 500.0   ? 1.0
                            : hz >= 900.0 ? 0.0
                                          : 0.5 + 0.5 * std::cos(M_PI * (hz - 500.0) / 400.0);
        // The conjugate turns the product into the spectrum of the cross-correlation. The gain
        // enters twice because each ear is filtered once.
        cross[(size_t)k] = l[(size_t)k] * std::conj(r[(size_t)k]) * gain * gain;
    }
    kalto::ComplexFft(size).inverse(cross.data());

    // cross[lag] peaks where the left ear lags the right by lag.
    const int reach = (int)std::ceil(0.002 * sampleRate);
    int best = 0;
    double bestValue = -1e300;
    for (int lag = -reach; lag <= reach; ++lag)
    {
        // Negative lags sit at the end of the circular result: lag -3 is read at size - 3.
        const double value = cross[(size_t)((lag + size) % size)].real();
        if (value > bestValue)
            bestValue = value, best = lag;
    }
    const auto at = [&](int lag) { return cross[(size_t)((lag + size) % size)].real(); };
    const double a = at(best - 1), b = at(best), c = at(best + 1);
    // The vertex of a parabola through the peak and its neighbours gives a fraction of a sample:
    // values 2, 4, 3 put it 1/6 of a sample towards the later lag. Three points in a line have no
    // vertex, so the offset is then 0.
    const double offset = std::abs(a - 2 * b + c) > 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
    // The sign turns lag into lead: a peak at lag -24 at 48000 Hz means the left ear is 0.5 ms
    // ahead.
    return -(best + offset) / sampleRate * 1000.0;
}
} // namespace EarAnalysis
