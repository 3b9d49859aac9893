#pragma once

#include "io/TemporaryFileRegistry.h"
#include "take/TakeLayout.h"
#include "take/TakeRecord.h"

#include <functional>
#include <optional>
#include <vector>

namespace kalto
{
// Converts a card's worth of takes into one folder under their own names, one or several at a time.
// A take whose output exists is skipped unless replacing was asked for, and a failed take does not
// stop the others. Prints nothing: the caller hears of each take as it ends.
// With several jobs, the takes are converted on threads of the runner's own, each take by one of
// them; the callbacks of run() are then called from those threads (see there).
class BatchRunner
{
public:
    // Converts one take (index from 0) into output. With several jobs, called on several threads at
    // once, each call for another take.
    using ConvertTake =
        std::function<TakeRecord(const TakeLayout& take, const juce::File& output, size_t index)>;
    // Called for each take once it and every take before it have ended, with its place in the batch
    // (from 0): one call at a time, in the batch's order.
    using TakeEnded = std::function<void(const TakeRecord& take, size_t index)>;

    struct Options
    {
        juce::File folder;
        juce::String suffix = ".wav";
        bool replaceExisting = false;
        int jobs = 1; // takes converted at once
    };

    // Each take being written holds a temporary file in the registry, whose table is fixed; half of
    // it leaves room for everything else.
    static constexpr int maximumJobs = TemporaryFileRegistry::capacity / 2;

    // As many jobs as the machine has cores, within maximumJobs.
    static int defaultJobs();

    BatchRunner(const std::vector<TakeLayout>& takes, const Options& options);

    // The output of one take: the folder, the take's name, the suffix.
    juce::File outputFor(const TakeLayout& take) const;

    // Every output the batch may write, for checks against other files given on the command line.
    std::vector<juce::File> outputs() const;

    // Creates the folder when missing; fails when it cannot be made or is not a folder.
    juce::Result prepareFolder() const;

    // Converts the takes and returns what became of each, in the batch's order. Once a take is
    // interrupted no other starts; the takes that never started are left out.
    std::vector<TakeRecord> run(const ConvertTake& convert, const TakeEnded& onTakeEnded = nullptr) const;

    size_t size() const noexcept { return takes.size(); }

private:
    // What becomes of take i without converting it: an output that clashes or exists; nothing when
    // it is to be converted.
    std::optional<TakeRecord> settledBeforehand(size_t i, const std::vector<TakeRecord>& earlier) const;

    std::vector<TakeLayout> takes;
    Options options;
};
} // namespace kalto
