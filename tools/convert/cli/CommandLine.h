#pragma once

#include "core/ConversionSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kalto
{
// What the user asked for on the command line, or a one-line reason why it cannot be done.
struct CommandLine
{
    enum class Action
    {
        convert,
        batch,
        demo,
        tag360, // add the spatial-audio box to another tool's file
        help,
        version,
        error
    };

    Action action = Action::error;
    ConversionSettings settings;
    std::vector<juce::File> inputs;
    juce::File output;         // with Action::batch: the folder the takes go to
    juce::String outputSuffix; // with Action::batch: the extension of the chosen --type
    juce::File report;         // the JSON report to write, or none
    // For .mov outputs: the camera's video to mux with, whether to mark it as 360 video, and a
    // stereo bed that does not turn with the head. For tag360: the file to tag.
    juce::File video;
    bool spherical = false;
    juce::File headLockedStereo;
    juce::File tagInput;
    bool force = false;
    bool quiet = false;

    juce::String error; // with Action::error
    // With Action::error: false when the command is well formed but names a file it cannot use.
    bool isUsageError = true;
    // With Action::help (also the shell completion script) and Action::version: what to print.
    juce::String text;

    static constexpr const char* programName = "kalto-convert";
    static constexpr const char* defaultDemoOutput = "kalto-demo-bformat.wav";

    // Option values are case-insensitive; relative paths are taken from the working directory.
    static CommandLine parse(int argc, const char* const* argv);
};
} // namespace kalto
