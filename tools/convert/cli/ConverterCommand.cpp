/*
 * Carries out a parsed command line and turns the outcome into an exit status. One TerminalReport
 * is built per run and handed to the worker chosen by the action. Both conversion paths check the
 * report's target before converting, pass their input to a TakeConverter that holds the shared
 * cancel flag, then write the report and pick the status. Tagging takes a separate route: it
 * checks the paths, copies into a DurableFile and commits only after the copy succeeded.
 */
#include "cli/ConverterCommand.h"

#include "io/DurableFile.h"
#include "io/OutputTarget.h"
#include "io/SpatialAudioTagger.h"
#include "report/ConversionReport.h"
#include "take/BatchRunner.h"
#include "take/TakeConverter.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace kalto
{
namespace
{
// Only the difference between two readings means anything; a counter at 2500 ms reads as 2.5.
double nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
} // namespace

// The flag is kept by reference and the streams as plain pointers, so all three must outlive this
// object.
ConverterCommand::ConverterCommand(std::FILE* o, std::FILE* e, const std::atomic<bool>& c)
    : out(o), err(e), cancel(c)
{
}

// main() installs the signal handling only when this is true, so a new action that converts must
// be listed here. tag360 is not, and Ctrl-C keeps its default effect there.
bool ConverterCommand::converts(const CommandLine& line) noexcept
{
    return line.action == CommandLine::Action::convert || line.action == CommandLine::Action::batch ||
           line.action == CommandLine::Action::demo;
}

int ConverterCommand::run(const CommandLine& line)
{
    TerminalReport terminal(out, err, CommandLine::programName, line.quiet);
    switch (line.action)
    {
    case CommandLine::Action::help:
    case CommandLine::Action::version:
        terminal.text(line.text);
        return success;
    case CommandLine::Action::error:
        terminal.error(line.error);
        return line.isUsageError ? usage : failed;
    case CommandLine::Action::batch:
        return convertBatch(line, terminal);
    case CommandLine::Action::tag360:
        return tag360(line, terminal);
    case CommandLine::Action::convert:
    case CommandLine::Action::demo:
        break;
    }
    return convert(line, terminal);
}

int ConverterCommand::convert(const CommandLine& line, TerminalReport& terminal)
{
    const double started = nowSeconds();
    const bool demo = line.action == CommandLine::Action::demo;
    if (line.report != juce::File())
    {
        // The report is checked against the inputs and the output together, before conversion, so
        // a refused path costs no work.
        auto audioFiles = line.inputs;
        audioFiles.push_back(line.output);
        if (auto checked = ConversionReport::checkTarget(line.report, audioFiles); checked.failed())
        {
            terminal.error(checked.getErrorMessage());
            return failed;
        }
    }

    TakeConverter converter(line.settings, line.force, cancel, &terminal);
    BFormatFileWriter::MovieOptions movie;
    movie.video = line.video;
    movie.addSphericalVideo = line.spherical;
    movie.headLockedStereo = line.headLockedStereo;
    converter.setMovieOptions(movie);
    const auto take = demo ? converter.convertDemo(line.output) : converter.convert(line.inputs, line.output);

    // An interrupted single take returns before the report is written; convertBatch() differs
    // here.
    if (take.outcome == TakeRecord::Outcome::interrupted)
    {
        terminal.error(take.error);
        return interrupted;
    }
    // Written before the failure test below, so a failed take is reported too. Without a requested
    // report the result is ok and the later check passes.
    const auto reported =
        line.report != juce::File() ? writeReport(line, {take}, started) : juce::Result::ok();
    if (take.outcome == TakeRecord::Outcome::failed)
    {
        terminal.error(take.error);
        return failed;
    }

    if (demo)
        terminal.demo(take, line.settings.outputFormat);
    terminal.converted(take, line.settings);
    // The audio is already converted here, but a report that could not be written still makes the
    // status 1.
    if (reported.failed())
    {
        terminal.error(reported.getErrorMessage());
        return failed;
    }
    return success;
}

int ConverterCommand::convertBatch(const CommandLine& line, TerminalReport& terminal)
{
    const double started = nowSeconds();
    BatchRunner batch(line.inputs, {line.output, line.outputSuffix, line.force});
    // The report may go into the output folder, so the folder is made first.
    if (auto prepared = batch.prepareFolder(); prepared.failed())
    {
        terminal.error(prepared.getErrorMessage());
        return failed;
    }
    if (line.report != juce::File())
    {
        auto audioFiles = line.inputs;
        const auto outputs = batch.outputs();
        audioFiles.insert(audioFiles.end(), outputs.begin(), outputs.end());
        if (auto checked = ConversionReport::checkTarget(line.report, audioFiles); checked.failed())
        {
            terminal.error(checked.getErrorMessage());
            return failed;
        }
    }

    TakeConverter converter(line.settings, line.force, cancel, &terminal);
    terminal.batchStarted(batch.size());
    // Each input goes in a list of its own and becomes one take, whereas convert() passes all
    // inputs together as a single take.
    const auto takes = batch.run([&converter](const juce::File& input, const juce::File& output)
                                 { return converter.convert({input}, output); },
                                 [&terminal, &batch](const TakeRecord& take, size_t index)
                                 { terminal.takeEnded(take, index, batch.size()); });
    terminal.batchTable(takes, batch.size());

    const auto reported =
        line.report != juce::File() ? writeReport(line, takes, started) : juce::Result::ok();
    if (reported.failed())
        terminal.error(reported.getErrorMessage());

    // Interruption outranks failure: takes ending failed, converted, interrupted return 130, not
    // 1. Looking only at the last take relies on the batch ending at the interrupted one; the
    // empty test guards back().
    if (!takes.empty() && takes.back().outcome == TakeRecord::Outcome::interrupted)
        return interrupted;
    const bool anyFailed = std::any_of(
        takes.begin(), takes.end(), [](const auto& t) { return t.outcome == TakeRecord::Outcome::failed; });
    return anyFailed || reported.failed() ? failed : success;
}

int ConverterCommand::tag360(const CommandLine& line, TerminalReport& terminal)
{
    const auto& input = line.tagInput;
    const auto& target = line.output;
    const auto refuse = [&terminal](const juce::String& message)
    {
        terminal.error(message);
        return failed;
    };
    if (!input.existsAsFile())
        return refuse("cannot read " + OutputTarget::quoted(input) + ": no such file");
    if (target.isDirectory())
        return refuse("output " + OutputTarget::quoted(target) + " is a folder");
    struct stat a, b;
    // Equal paths are caught first; device and inode then catch a symbolic or hard link to the
    // input. A target that does not exist fails stat(), so its fields are never read. This
    // precedes the force test, so force cannot override it.
    if (target == input || (::stat(target.getFullPathName().toRawUTF8(), &a) == 0 &&
                            ::stat(input.getFullPathName().toRawUTF8(), &b) == 0 && a.st_dev == b.st_dev &&
                            a.st_ino == b.st_ino))
        return refuse("output " + OutputTarget::quoted(target) + " is the input; the input is never changed");
    if (target.exists() && !line.force)
        return refuse(OutputTarget::refuseExisting(target).getErrorMessage());

    DurableFile file;
    if (auto created = file.create(target); created.failed())
        return refuse(created.getErrorMessage());
    juce::int64 written = 0;
    auto result = SpatialAudioTagger::copyTagged(input, file.getDescriptor(), {}, written);
    if (result.failed())
    {
        file.discard();
        return refuse(OutputTarget::quoted(input) + ": " + result.getErrorMessage());
    }
    file.written(written);
    // Force is passed again because a target may have appeared while the copy ran.
    if (auto committed = file.commit(line.force); committed.failed())
        return refuse(committed.getErrorMessage());
    if (!line.quiet)
        terminal.text("kalto-convert: wrote " + target.getFullPathName() +
                      " (the spatial-audio box added)\n");
    return success;
}

// The total runs from the caller's start to just before the report is written, so it leaves out
// the writing itself.
juce::Result ConverterCommand::writeReport(const CommandLine& line, const std::vector<TakeRecord>& takes,
                                           double started) const
{
    ConversionReport report(line.settings, line.action == CommandLine::Action::batch);
    for (const auto& take : takes)
        report.add(take);
    report.setTotalSeconds(nowSeconds() - started);
    return report.write(line.report);
}
} // namespace kalto
