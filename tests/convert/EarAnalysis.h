#pragma once

#include <utility>
#include <vector>

// Measures two-ear impulse responses as the binaural tests judge them.
namespace EarAnalysis
{
// Power density (mean power of the bins) per third-octave band, centres 1 kHz * 2^(k/3) from fromHz
// to toHz, in dB: flat for a flat spectrum.
std::vector<double> bandLevelsDb(const std::vector<double>& ir, double sampleRate, double fromHz,
                                 double toHz);

// The same from a power spectrum: bins 0 to size / 2 of a transform of `size` points.
std::vector<double> bandLevelsDb(const std::vector<double>& power, int size, double sampleRate, double fromHz,
                                 double toHz);

// Power between two frequencies, in dB.
double levelDb(const std::vector<double>& ir, double sampleRate, double fromHz, double toHz);

// By how much the left ear leads the right, in ms: the peak of the cross-correlation of the two
// ears low-passed at 700 Hz, within +-2 ms.
double leftLeadMs(const std::vector<double>& left, const std::vector<double>& right, double sampleRate);

// The power spectrum of a response, bins 0 to size / 2 of a transform of `size` points.
std::vector<double> powerSpectrum(const std::vector<double>& ir, int size);
} // namespace EarAnalysis
