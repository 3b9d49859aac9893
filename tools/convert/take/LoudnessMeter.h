#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace kalto
{
// Integrated loudness and true peak after ITU-R BS.1770 (EBU R 128's gating), measured by the
// system's libebur128 on one channel (W) or a stereo pair. Keeps a histogram, not the take, so its
// memory does not grow with the take's length.
// Fed block by block from one thread at a time; read once the take has ended.
class LoudnessMeter
{
public:
    struct Figures
    {
        std::optional<double> integratedLufs; // none for a take that is silent or shorter than a gate
        double truePeakDbtp = -HUGE_VAL;
    };

    // numChannels: 1 for a single channel, 2 for left and right.
    LoudnessMeter(int numChannels, double sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(LoudnessMeter&&) noexcept;
    LoudnessMeter& operator=(LoudnessMeter&&) noexcept;

    // Adds frames [start, start + numFrames) of the given channels of block.
    void add(const juce::AudioBuffer<double>& block, const std::vector<int>& channels, int start,
             int numFrames);

    Figures figures() const;

private:
    struct State; // the library's
    std::unique_ptr<State> state;
    int numChannels;
    std::vector<double> interleaved;
};
} // namespace kalto
