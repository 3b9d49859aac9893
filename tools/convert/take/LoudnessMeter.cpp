/*
 * Feeds selected channels of planar blocks to libebur128 and reads back its loudness and peak. The
 * library's state is made in the constructor and fed by each add; if it could not be made, adding
 * does nothing and the figures keep their defaults.
 */
#include "take/LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>

namespace kalto
{
// Owns the library's handle and destroys it once, which is why it cannot be copied.
struct LoudnessMeter::State
{
    explicit State(ebur128_state* s) : meter(s) {}
    ~State() { ebur128_destroy(&meter); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ebur128_state* meter;
};

LoudnessMeter::LoudnessMeter(int channels, double sampleRate) : numChannels(channels)
{
    auto* meter = ebur128_init((unsigned)channels, (unsigned long)std::lround(sampleRate),
                               EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
    if (meter == nullptr)
        return;
    state = std::make_unique<State>(meter);
    // A single channel is weighted as a front channel (1.0), as a mono programme is.
    if (channels == 1)
        ebur128_set_channel(meter, 0, EBUR128_CENTER);
}

// These are defined here, where State is complete, because unique_ptr needs the full type to
// delete it.
LoudnessMeter::~LoudnessMeter() = default;
LoudnessMeter::LoudnessMeter(LoudnessMeter&&) noexcept = default;
LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&&) noexcept = default;

void LoudnessMeter::add(const juce::AudioBuffer<double>& block, const std::vector<int>& channels, int start,
                        int numFrames)
{
    if (state == nullptr || numFrames <= 0)
        return;
    // The library takes interleaved frames: in a stereo pair, frame 3 of the second channel lands
    // at 3 * 2 + 1 = 7. The buffer is a member so that its storage is reused between blocks.
    interleaved.resize((size_t)numFrames * (size_t)numChannels);
    for (int c = 0; c < numChannels; ++c)
    {
        const double* p = block.getReadPointer(channels[(size_t)c], start);
        for (int s = 0; s < numFrames; ++s)
            interleaved[(size_t)s * (size_t)numChannels + (size_t)c] = p[s];
    }
    ebur128_add_frames_double(state->meter, interleaved.data(), (size_t)numFrames);
}

LoudnessMeter::Figures LoudnessMeter::figures() const
{
    Figures f;
    if (state == nullptr)
        return f;
    double loudness = -HUGE_VAL;
    // With nothing above the gate the library reports minus infinity, which leaves the optional
    // empty.
    if (ebur128_loudness_global(state->meter, &loudness) == EBUR128_SUCCESS && std::isfinite(loudness))
        f.integratedLufs = loudness;
    double peak = 0.0;
    for (unsigned c = 0; c < (unsigned)numChannels; ++c)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak(state->meter, c, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max(peak, channelPeak);
    }
    // The library's peak is linear, so 0.5 becomes about -6.02 dB; zero is handled apart from the
    // logarithm.
    f.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
    return f;
}
} // namespace kalto
