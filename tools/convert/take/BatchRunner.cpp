#include "take/BatchRunner.h"

#include <algorithm>

namespace kalto
{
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

std::vector<TakeRecord> BatchRunner::run(const ConvertTake& convert, const TakeEnded& onTakeEnded) const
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
        if (onTakeEnded)
            onTakeEnded(takes.back(), i);
        if (take.outcome == TakeRecord::Outcome::interrupted)
            break;
    }
    return takes;
}
} // namespace kalto
