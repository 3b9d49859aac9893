#pragma once

#include "core/HeadRelatedSet.h"

#include <array>
#include <complex>
#include <vector>

namespace kalto
{
// The filters that render first-order B-format for headphones, designed from a head-related set
// by the virtual-loudspeaker method: B-format is decoded to loudspeakers at the corners of a cube,
// and each loudspeaker feed is heard through the set's measured direction nearest to it. As every
// step is linear, the decode, the ear responses and the equaliser fold into one filter per
// B-format channel and ear.
//
// The decode is the plain (mode-matching) one below a crossover near 700 Hz, where a first-order
// field still holds the interaural time difference, and Gerzon's max-rE weighting above it, which
// concentrates the energy towards the source where the ear judges by level. Both decodes share
// the loudspeakers, so the crossover is a real, zero-phase blend of the per-order weights: the two
// bands stay in phase through it. The render's own diffuse-field response (every B-format channel
// uncorrelated, at its diffuse power) is then equalised flat, so the dummy head's colouring and the
// decoder's do not reach the listener; the correction is smoothed over a third of an octave, held
// outside 100 Hz to 16 kHz and limited in boost.
//
// The zero-phase parts are made causal by a whole delay, getDelayFrames(), which a render removes.
class BinauralDecoder
{
public:
    enum Channel
    {
        w,
        x,
        y,
        z
    }; // SN3D (ambiX) gains
    enum Ear
    {
        left,
        right
    };

    struct Loudspeaker
    {
        std::array<double, 3> direction; // of the measurement used
        int measurement;                 // its index in the set
        std::array<double, 4> decode;    // plain decode gains on W, X, Y, Z
    };

    explicit BinauralDecoder(const HeadRelatedSet& set);

    // Where the virtual loudspeakers stand (unit vectors, x front, y left, z up): each is heard
    // through the set's measurement nearest it, so a set needs no others.
    static std::vector<std::array<double, 3>> loudspeakerDirections();

    // The filters' length at a rate for a set of setLength samples, and the size of the transforms
    // they are designed with.
    static int lengthFor(double sampleRate, int setLength) noexcept;
    static int designSizeFor(int filterLength) noexcept { return 8 * filterLength; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getLength() const noexcept { return length; }
    int getDelayFrames() const noexcept { return delayFrames; }

    // The filter from one B-format channel to one ear, getLength() taps.
    const std::vector<double>& filter(int channel, int ear) const
    {
        return filters[(size_t)channel][(size_t)ear];
    }

    const std::vector<Loudspeaker>& getLoudspeakers() const noexcept { return loudspeakers; }

    // The filter from one B-format channel to one loudspeaker's feed: the decode with its crossover
    // and the equaliser, without the ear responses. Summing the feeds heard through the set's
    // responses gives the render (up to the filters' length), which lets another renderer check
    // the convolution and sum.
    std::vector<double> feedFilter(int loudspeaker, int channel) const;

    // max-rE's weight on the first order in three dimensions: the largest root of P2.
    static constexpr double maxReFirstOrder = 0.57735026918962576;
    static constexpr double crossoverHz = 700.0;

private:
    std::vector<std::complex<double>> crossedWeight(int channel) const;
    std::vector<std::complex<double>> delayPhasors() const;

    double sampleRate;
    int length = 0;
    int designSize = 0;
    int delayFrames = 0;
    std::vector<Loudspeaker> loudspeakers;
    std::array<double, 4> highWeights{}; // max-rE, scaled to the plain decode's diffuse energy
    std::vector<double> equaliser;       // per design bin, 0 to designSize / 2
    std::array<std::array<std::vector<double>, 2>, 4> filters;
};
} // namespace kalto
