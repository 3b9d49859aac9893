/*
 * Looks for capsules whose level does not fit the others and for recordings that reach full scale,
 * and returns the findings as warnings without printing. Each capsule's RMS level is compared with
 * the median of the other three, unless all four are silent, which gives one warning for the take.
 * The full-scale test runs apart from this, so a capsule can get both kinds. A warning carries a
 * full sentence and a brief form for tables.
 */
#include "take/CapsuleCheck.h"

#include <algorithm>
#include <array>

namespace kalto
{
namespace
{
// A silent capsule still gets a finite level, so differences between levels stay numbers.
double levelDb(double rms)
{
    return ChannelStatistics::toDecibels(std::max(rms, 1.0e-10));
}

juce::String shortName(int capsule)
{
    return "capsule " + juce::String(capsule + 1);
}

juce::String describe(int capsule, const std::vector<juce::File>& inputs)
{
    // The file name is added only when there are four inputs, one per capsule and in capsule
    // order; otherwise a file does not point to a single capsule.
    auto text = shortName(capsule) + " (" + CapsuleCheck::capsuleName(capsule);
    if (inputs.size() == 4)
        text << ", " << inputs[(size_t)capsule].getFileName();
    return text + ")";
}

constexpr const char* likelyCauses =
    "a dead capsule, an unplugged cable, a wrong gain, or not an A-format recording";
} // namespace

const char* CapsuleCheck::capsuleName(int capsule) noexcept
{
    static const char* const names[] = {"front-left-up", "front-right-down", "back-left-down",
                                        "back-right-up"};
    // Takes the number from 0, unlike the texts, which count from 1; a number outside the table
    // gives a question mark.
    return capsule >= 0 && capsule < 4 ? names[capsule] : "?";
}

std::vector<TakeRecord::Warning> CapsuleCheck::check(const ChannelStatistics& capsules,
                                                     const std::vector<juce::File>& inputs)
{
    std::vector<TakeRecord::Warning> warnings;
    if (capsules.getFrames() == 0)
        return warnings;

    std::array<double, 4> rms{}, db{};
    for (int c = 0; c < 4; ++c)
    {
        rms[(size_t)c] = capsules.get(c).rms;
        db[(size_t)c] = levelDb(rms[(size_t)c]);
    }

    // Only exact zeros count as silence here; a faint noise on one capsule leads to the comparison
    // below.
    if (std::all_of(rms.begin(), rms.end(), [](double r) { return r == 0.0; }))
    {
        warnings.push_back({TakeWarning::Kind::takeSilent, -1, "all four capsules are silent", "silent"});
    }
    else
    {
        for (int c = 0; c < 4; ++c)
        {
            std::array<double, 3> others{};
            for (int o = 0, n = 0; o < 4; ++o)
                if (o != c)
                    others[(size_t)n++] = db[(size_t)o];
            std::sort(others.begin(), others.end());
            // The middle of three values is not pulled away by one odd capsule. With levels of
            // -20, -21, -60 and -20 dB, the third is 40 dB below its median of -20, while the
            // first still sees -21 and differs by only 1 dB.
            const double median = others[1];
            const double difference = db[(size_t)c] - median;
            // A difference of exactly the tolerance still passes.
            if (std::abs(difference) <= toleranceDb)
                continue;

            // The order of the cases matters. If only one capsule has sound, the silent ones have
            // a median at the floor, differ by 0 and were passed over above; the one with sound
            // reaches the second case, where a figure in dB against the floor would mean little.
            // In the last case the sentence keeps one decimal and the brief form rounds, so 12.4
            // becomes 12.
            if (rms[(size_t)c] == 0.0)
                warnings.push_back(
                    {TakeWarning::Kind::capsuleSilent, c,
                     describe(c, inputs) + " is silent while the others are not: " + likelyCauses,
                     shortName(c) + " silent"});
            else if (median <= levelDb(0.0))
                warnings.push_back({TakeWarning::Kind::capsuleLevel, c,
                                    describe(c, inputs) +
                                        " carries sound while most of the others are silent: " + likelyCauses,
                                    shortName(c) + " alone"});
            else
                warnings.push_back({TakeWarning::Kind::capsuleLevel, c,
                                    describe(c, inputs) + " is " + juce::String(std::abs(difference), 1) +
                                        " dB " + (difference < 0.0 ? "below" : "above") +
                                        " the median of the other capsules: " + likelyCauses,
                                    shortName(c) + " " + (difference < 0.0 ? "-" : "+") +
                                        juce::String(juce::roundToInt(std::abs(difference))) + " dB"});
        }
    }

    for (int c = 0; c < 4; ++c)
        if (const auto count = capsules.get(c).fullScaleSamples; count > 0)
            warnings.push_back({TakeWarning::Kind::fullScale, c,
                                describe(c, inputs) + " has " + juce::String(count) +
                                    (count == 1 ? " sample" : " samples") +
                                    " at full scale: the recording is probably clipped",
                                shortName(c) + " full scale"});
    return warnings;
}
} // namespace kalto
