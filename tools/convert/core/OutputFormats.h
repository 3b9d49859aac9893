#pragma once

#include "core/OutputStage.h"
#include "dsp/ABConversionChain.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace kalto
{
// The conventions the converter writes.
enum class OutputFormat
{
    fuma,
    ambix,
    n3d,     // ambiX's order with X, Y, Z raised by sqrt 3
    uhj,     // two-channel stereo encoded from FuMa
    binaural // two ears for headphones, rendered from ambiX through a head-related set
};

// What each output convention is, described once: every part of the converter that depends on the
// convention (options, the chain's settings, the last stage, the file's channels, its metadata, the
// direction analysis and the report) reads it here. A new convention is a new row and, when the chain
// cannot make it alone, a new OutputStage.
class OutputFormats
{
public:
    struct Description
    {
        OutputFormat format;
        const char* name; // as printed and reported: "ambiX"
        const char* word; // as typed after --format: "ambix"
        const char* note; // for --help, or nullptr
        // The file's channels in order; their number is the file's channel count.
        std::vector<const char*> channelNames;
        // The file channels of W, X, Y and Z, or nullopt when the channels carry no B-format axes.
        std::optional<std::array<int, 4>> axes;
        // What the chain is asked to make.
        kalto::ABConversionChain::OutputFormat chainFormat;
        // The audio-sample working group's iXML words: ambisonicFormat, ambisonicChnOrder,
        // ambisonicNorm; nullptr where the convention has none.
        const char* aswgFormat;
        const char* aswgOrder;
        const char* aswgNormalisation;
        // The conversion's entry in a Broadcast-WAV coding history: "B-format ambiX".
        const char* codingHistory;
        // Makes the stage after the chain, or nullptr when the chain's output is the file's.
        std::unique_ptr<OutputStage> (*makeStage)(const OutputStage::Inputs&);
        // Whether the stage renders through a head-related set (--hrtf).
        bool headRelated = false;

        int numChannels() const noexcept { return (int)channelNames.size(); }
    };

    static const Description& of(OutputFormat format);

    // Every convention, in the order options list them.
    static const std::vector<Description>& all();

    // The channels of W, X, Y and Z in what the chain makes for chainFormat, before any last stage.
    static std::array<int, 4> chainAxes(kalto::ABConversionChain::OutputFormat chainFormat);
};
} // namespace kalto
