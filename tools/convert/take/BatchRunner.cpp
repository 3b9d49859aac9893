/*
 * Decides first, in order, which takes need no conversion, then lets one or more jobs work through
 * the list. Jobs draw indices from a shared atomic counter, convert without holding a lock, and
 * store and report results under one mutex. The run does not create the output folder itself, so
 * prepareFolder belongs before it.
 */
#include "take/BatchRunner.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace kalto
{
BatchRunner::BatchRunner(const std::vector<TakeLayout>& t, const Options& o) : takes(t), options(o) {}

int BatchRunner::defaultJobs()
{
    // hardware_concurrency may return 0 when the number is not known; the limit turns that into
    // one job.
    return juce::jlimit(1, maximumJobs, (int)std::thread::hardware_concurrency());
}

juce::File BatchRunner::outputFor(const TakeLayout& take) const
{
    return options.folder.getChildFile(take.name + options.suffix);
}

std::vector<juce::File> BatchRunner::outputs() const
{
    std::vector<juce::File> files;
    for (const auto& take : takes)
        files.push_back(outputFor(take));
    return files;
}

juce::Result BatchRunner::prepareFolder() const
{
    const auto name = "output folder '" + options.folder.getFullPathName() + "'";
    if (options.folder.existsAsFile())
        return juce::Result::fail(name + " is a file");
    // Another run (a job beside this one) may make it at the same moment: that is no failure.
    if (!options.folder.isDirectory())
        if (auto created = options.folder.createDirectory();
            created.failed() && !options.folder.isDirectory())
            return juce::Result::fail(name + " cannot be created: " + created.getErrorMessage());
    return juce::Result::ok();
}

std::optional<TakeRecord> BatchRunner::settledBeforehand(size_t i,
                                                         const std::vector<TakeRecord>& earlier) const
{
    const auto& layout = takes[i];
    const auto output = outputFor(layout);
    const auto inputs = layout.files();
    const auto sameOutput =
        std::find_if(earlier.begin(), earlier.end(), [&output](const auto& t) { return t.output == output; });

    TakeRecord take;
    take.inputs = inputs;
    take.output = output;
    // Tested first and whatever replaceExisting says, so that replacing never lets a take write
    // over its own recording. Next come clashes with earlier takes, where the first of two takes
    // with the same output keeps it. Only an output that merely exists is marked as skipped here.
    if (std::find(inputs.begin(), inputs.end(), output) != inputs.end())
        take.error = "its output would replace it; give another folder with -o";
    else if (sameOutput != earlier.end())
        take.error = "its output '" + output.getFileName() + "' is also the output of " + sameOutput->name();
    else if (output.existsAsFile() && !options.replaceExisting)
    {
        take.outcome = TakeRecord::Outcome::skipped;
        take.error = "'" + output.getFullPathName() + "' exists (--force replaces it)";
    }
    else
        return std::nullopt;
    return take;
}

std::vector<TakeRecord> BatchRunner::run(const ConvertTake& convert, const TakeEnded& onTakeEnded) const
{
    // Whether a take clashes depends on the takes before it only, so it is settled up front, in order.
    std::vector<TakeRecord> planned;
    std::vector<bool> settled;
    for (size_t i = 0; i < takes.size(); ++i)
    {
        auto early = settledBeforehand(i, planned);
        settled.push_back(early.has_value());
        if (!early)
        {
            // A take that will be converted is planned too, with its output filled in, so that
            // later takes can be found to clash with it.
            early.emplace();
            early->inputs = takes[i].files();
            early->output = outputFor(takes[i]);
        }
        planned.push_back(*early);
    }

    std::vector<TakeRecord> ended(takes.size());
    // A vector of bool packs its elements into shared bits, so even writes to different takes need
    // endedLock.
    std::vector<bool> done(takes.size(), false);
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex endedLock;
    size_t reported = 0; // takes before this one have been handed to onTakeEnded

    const auto work = [&]()
    {
        while (!stopped.load())
        {
            // Each index goes to one job only. The counter may run past the end: with 3 takes and
            // 2 jobs, indices 3 and 4 just end the two loops.
            const size_t i = next.fetch_add(1);
            if (i >= takes.size())
                break;
            auto take = settled[i] ? planned[i] : convert(takes[i], planned[i].output, i);
            if (takes[i].files().size() > 1)
                take.label = takes[i].name;

            // Keeps jobs from drawing further takes; those already converting finish theirs and
            // are still recorded.
            if (take.outcome == TakeRecord::Outcome::interrupted)
                stopped = true;
            // Held during the callback as well, which gives one call at a time. If take 1 ends
            // before take 0, nothing is reported until take 0 is stored, and then that job reports
            // both.
            const std::lock_guard<std::mutex> hold(endedLock);
            ended[i] = take;
            done[i] = true;
            // Heard of in the batch's order, whichever job ends first, so the log reads as one job's.
            for (; reported < takes.size() && done[reported]; ++reported)
                if (onTakeEnded)
                    onTakeEnded(ended[reported], reported);
        }
    };

    const auto jobs = (size_t)juce::jlimit(1, maximumJobs, options.jobs);
    // A single job runs on the calling thread, so the callbacks stay on it too.
    if (jobs == 1)
    {
        work();
    }
    else
    {
        std::vector<std::thread> threads;
        // No more threads than takes: 8 jobs for 3 takes start three.
        for (size_t j = 0; j < std::min(jobs, takes.size()); ++j)
            threads.emplace_back(work);
        for (auto& thread : threads)
            thread.join();
    }

    std::vector<TakeRecord> result;
    for (size_t i = 0; i < takes.size(); ++i)
        if (done[i])
            result.push_back(std::move(ended[i]));
    return result;
}
} // namespace kalto
