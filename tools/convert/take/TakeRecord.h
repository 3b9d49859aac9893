#pragma once

#include "take/ChannelStatistics.h"
#include "take/DirectionAnalyser.h"
#include "take/LevelTimeline.h"
#include "take/LoudnessMeter.h"
#include "take/TakeWarning.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace kalto
{
// What became of one take: the files, the outcome, the figures measured while converting and the
// warnings drawn from them. Filled by the conversion, printed and written to the report.
struct TakeRecord
{
    enum class Outcome
    {
        converted,
        skipped,
        failed,
        interrupted
    };

    using Warning = TakeWarning;

    std::vector<juce::File> inputs;
    juce::File output;
    Outcome outcome = Outcome::failed;
    juce::String error;

    double sampleRate = 0.0;
    double resampledTo = 0.0; // the output's rate when it is not the take's, or 0
    juce::int64 frames = 0;   // written to the output
    juce::String sampleFormat;
    float appliedRotation = 0.0f;
    ChannelStatistics capsules, outputs;
    juce::int64 clippedSamples = 0;
    LevelTimeline capsuleLevels;           // each capsule's RMS over the take
    DirectionAnalyser::Summary directions; // from the B-format, whatever convention is written
    // W as written (for a stereo output, the FuMa W it is encoded from), and a stereo output itself.
    std::optional<LoudnessMeter::Figures> wLoudness, stereoLoudness;
    std::vector<Warning> warnings;
    double seconds = 0.0; // wall-clock time of the conversion

    // How the take is called in messages: the name of its (first) input file.
    juce::String name() const { return inputs.empty() ? juce::String() : inputs.front().getFileName(); }

    static const char* name(Outcome outcome) noexcept
    {
        switch (outcome)
        {
        case Outcome::converted:
            return "converted";
        case Outcome::skipped:
            return "skipped";
        case Outcome::failed:
            return "failed";
        case Outcome::interrupted:
            return "interrupted";
        }
        return "";
    }
};
} // namespace kalto
