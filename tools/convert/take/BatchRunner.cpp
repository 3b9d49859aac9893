#include "take/BatchRunner.h"

#include "cli/CommandLine.h"
#include "report/ProgressReporter.h"

#include <algorithm>

namespace kalto
{
namespace
{
juce::String durationOf(const TakeRecord& take)
{
    if (take.outcome != TakeRecord::Outcome::converted || take.sampleRate <= 0.0)
        return "-";
    return ProgressReporter::formatDuration((double)take.frames / take.sampleRate);
}

juce::String warningsOf(const TakeRecord& take)
{
    juce::StringArray briefs;
    for (const auto& w : take.warnings)
        briefs.add(w.brief);
    return briefs.isEmpty() ? juce::String("-") : briefs.joinIntoString(", ");
}
} // namespace

BatchRunner::BatchRunner(const std::vector<juce::File>& takes, const Options& o) : inputs(takes), options(o)
{
}

juce::File BatchRunner::outputFor(const juce::File& input) const
{
    return options.folder.getChildFile(input.getFileNameWithoutExtension() + options.suffix);
}

std::vector<juce::File> BatchRunner::outputs() const
{
    std::vector<juce::File> files;
    for (const auto& input : inputs)
        files.push_back(outputFor(input));
    return files;
}

juce::Result BatchRunner::prepareFolder() const
{
    const auto name = "output folder '" + options.folder.getFullPathName() + "'";
    if (options.folder.existsAsFile())
        return juce::Result::fail(name + " is a file");
    if (!options.folder.isDirectory())
        if (auto created = options.folder.createDirectory(); created.failed())
            return juce::Result::fail(name + " cannot be created: " + created.getErrorMessage());
    return juce::Result::ok();
}

std::vector<TakeRecord> BatchRunner::run(const ConvertTake& convert) const
{
    std::vector<TakeRecord> takes;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto output = outputFor(inputs[i]);
        const auto earlier =
            std::find_if(takes.begin(), takes.end(), [&output](const auto& t) { return t.output == output; });

        TakeRecord take;
        take.inputs = {inputs[i]};
        take.output = output;
        if (output == inputs[i])
        {
            take.error = "its output would replace it; give another folder with -o";
        }
        else if (earlier != takes.end())
        {
            take.error = "its output '" + output.getFileName() + "' is also the output of " + earlier->name();
        }
        else if (output.existsAsFile() && !options.replaceExisting)
        {
            take.outcome = TakeRecord::Outcome::skipped;
            take.error = "'" + output.getFullPathName() + "' exists (--force replaces it)";
        }
        else
        {
            take = convert(inputs[i], output);
        }

        takes.push_back(take);
        printProgress(take, i);
        if (take.outcome == TakeRecord::Outcome::interrupted)
            break;
    }

    if (!options.quiet)
        printTable(takes);
    return takes;
}

void BatchRunner::printWarnings(std::FILE* stream, const TakeRecord& take, const juce::String& prefix)
{
    for (const auto& w : take.warnings)
        std::fprintf(stream, "%s: %swarning: %s\n", CommandLine::programName, prefix.toRawUTF8(),
                     w.text.toRawUTF8());
}

void BatchRunner::printProgress(const TakeRecord& take, size_t index) const
{
    const auto counter = "[" + juce::String((int)index + 1) + "/" + juce::String((int)inputs.size()) + "] ";
    const auto name = take.name();
    const bool failed =
        take.outcome == TakeRecord::Outcome::failed || take.outcome == TakeRecord::Outcome::interrupted;
    if (options.quiet && !failed)
        return;

    juce::String line = counter + name + ": " + TakeRecord::name(take.outcome);
    if (take.outcome == TakeRecord::Outcome::converted)
        line << " to " << take.output.getFullPathName() << ", " << durationOf(take) << " in "
             << juce::String(take.seconds, 2) << " s";
    else if (take.outcome == TakeRecord::Outcome::interrupted)
        line << ", no output written";
    else if (take.error.isNotEmpty())
        line << ": " << take.error;
    std::fprintf(options.err, "%s: %s\n", CommandLine::programName, line.toRawUTF8());

    if (!options.quiet)
        printWarnings(options.err, take, name + ": ");
    std::fflush(options.err);
}

void BatchRunner::printTable(const std::vector<TakeRecord>& takes) const
{
    juce::StringArray columns[4];
    columns[0].add("take");
    columns[1].add("duration");
    columns[2].add("result");
    columns[3].add("warnings");
    for (const auto& take : takes)
    {
        columns[0].add(take.name());
        columns[1].add(durationOf(take));
        columns[2].add(TakeRecord::name(take.outcome));
        columns[3].add(warningsOf(take));
    }

    int widths[3] = {};
    for (int c = 0; c < 3; ++c)
        for (const auto& cell : columns[c])
            widths[c] = std::max(widths[c], cell.length());

    std::fputc('\n', options.out);
    for (int row = 0; row < columns[0].size(); ++row)
    {
        juce::String line;
        for (int c = 0; c < 3; ++c)
            line << columns[c][row].paddedRight(' ', widths[c] + 2);
        line << columns[3][row];
        std::fprintf(options.out, "%s\n", line.toRawUTF8());
    }

    int counts[4] = {};
    for (const auto& take : takes)
        ++counts[(int)take.outcome];
    std::fprintf(options.out, "\n%d %s: %d converted, %d skipped, %d failed%s\n", (int)inputs.size(),
                 inputs.size() == 1 ? "take" : "takes", counts[(int)TakeRecord::Outcome::converted],
                 counts[(int)TakeRecord::Outcome::skipped], counts[(int)TakeRecord::Outcome::failed],
                 counts[(int)TakeRecord::Outcome::interrupted] > 0 ? ", then interrupted" : "");
    std::fflush(options.out);
}
} // namespace kalto
