#pragma once

#include "take/TakeRecord.h"

#include <functional>
#include <vector>

namespace kalto
{
// Converts a card's worth of takes, each a 4-channel file, into one folder under their own names.
// A take whose output exists is skipped unless replacing was asked for, and a failed take does not
// stop the others. Prints nothing: the caller hears of each take as it ends.
class BatchRunner
{
public:
    using ConvertTake = std::function<TakeRecord(const juce::File& input, const juce::File& output)>;
    // Called as each take ends, with its place in the batch (from 0).
    using TakeEnded = std::function<void(const TakeRecord& take, size_t index)>;

    struct Options
    {
        juce::File folder;
        juce::String suffix = ".wav";
        bool replaceExisting = false;
    };

    BatchRunner(const std::vector<juce::File>& inputs, const Options& options);

    // The output of one input: the folder, the input's name without its extension, the suffix.
    juce::File outputFor(const juce::File& input) const;

    // Every output the batch may write, for checks against other files given on the command line.
    std::vector<juce::File> outputs() const;

    // Creates the folder when missing; fails when it cannot be made or is not a folder.
    juce::Result prepareFolder() const;

    // Converts the takes in order and returns what became of each. Stops after a take that was
    // interrupted.
    std::vector<TakeRecord> run(const ConvertTake& convert, const TakeEnded& onTakeEnded = nullptr) const;

    size_t size() const noexcept { return inputs.size(); }

private:
    std::vector<juce::File> inputs;
    Options options;
};
} // namespace kalto
