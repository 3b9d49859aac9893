#pragma once

#include "take/TakeLayout.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace kalto
{
// Finds the takes among a recorder's files: 4-channel files (or files with more channels, four of
// them picked by the capsules' channel numbers), per-track files grouped by their names
// (NAME_Tr1..4, NAME_1..4, NAME-1..4, NAME_A..D, any letter case, stereo pairs NAME_Tr12 and
// NAME_Tr34 too) and confirmed by equal rates, lengths and bext start times, and takes the
// recorder split into files that follow on sample for sample, joined again. A file that fits no
// take is skipped with the reason, never guessed into one. Reads headers only.
class CardScanner
{
public:
    struct Options
    {
        bool recursive = false;
        // The channel of each capsule in a file, or the track of each capsule among a take's
        // per-track files; given only when asked for.
        std::optional<TakeLayout::Channels> capsules;
        // A folder not to look in: a batch's output folder inside the card it converts.
        juce::File outputFolder;
    };

    struct Take
    {
        TakeLayout layout;
        double sampleRate = 0.0;
        juce::int64 frames = 0;            // of all parts
        std::optional<juce::uint64> start; // the bext time reference, samples since midnight
        // The channels of each file, part by part, as in the layout.
        std::vector<std::vector<int>> fileChannels;
        // Why the file cannot be read; converting the take fails with the reader's own message.
        juce::String problem;
    };

    struct Skipped
    {
        juce::File file;
        juce::String reason;
    };

    struct Result
    {
        std::vector<Take> takes; // in the order their first files were given or found
        std::vector<Skipped> skipped;
    };

    // Inputs are files and folders; a folder's files are taken in name order, its folders only when
    // recursive. Files given by name are always tried; in folders only WAV, AIFF and FLAC.
    static Result scan(const std::vector<juce::File>& inputs, const Options& options);

    // What a file's name (without extension) says about its track: the take's name, a key that is
    // the same for every track of the take, and the first track (from 1). Tracks written as letters
    // count A as 1. Nothing when the name gives no track.
    struct TrackName
    {
        juce::String take;
        juce::String key;
        int track = 0;
        int pairedTrack = 0; // a stereo pair's second track, or 0 when the name gives one track
    };
    static std::optional<TrackName> trackOf(const juce::String& name);

    // "1,2,3,4".
    static juce::String describe(const TakeLayout::Channels& channels);
};
} // namespace kalto
