// kalto-convert: converts A-format recordings to B-format with the plug-in's own signal path.

#include "io/BFormatFileWriter.h"
#include "take/BatchRunner.h"
#include "take/CapsuleCheck.h"
#include "take/CapsuleFileSource.h"
#include "cli/CommandLine.h"
#include "take/ConversionJob.h"
#include "report/ConversionReport.h"
#include "take/DemoScene.h"
#include "take/DirectionAnalyser.h"
#include "cli/InterruptSignals.h"
#include "take/MeasuredCapsuleSource.h"
#include "report/ProgressReporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace kalto;

namespace
{
enum ExitCode
{
    success = 0,
    failed = 1,
    usage = 2,
    interrupted = 130
};

int fail(const juce::String& message, int code = failed)
{
    std::fprintf(stderr, "%s: %s\n", CommandLine::programName, message.toRawUTF8());
    return code;
}

void printDemoReport(const DirectionAnalyser& analyser, const char* convention, const juce::File& output)
{
    std::printf("\nA noise-and-tone source circles an upright microphone once in %.0f s, turning left\n"
                "and rising and falling by 30 degrees.",
                DemoScene::durationSeconds);
    if (analyser.hasDirections())
        std::printf(" Direction of the B-format's intensity:\n\n"
                    "   time    source az/el      estimated az/el   W level\n");
    else
        std::printf(" %s carries no direction to estimate.\n", convention);
    for (const auto& window : analyser.getWindows())
    {
        const double middle = window.startSeconds + 0.25;
        std::printf("  %5.2f s  %6.1f %6.1f      %6.1f %6.1f     %6.1f dB\n", window.startSeconds,
                    std::remainder(DemoScene::azimuthAt(middle), 360.0), DemoScene::elevationAt(middle),
                    window.azimuthDegrees, window.elevationDegrees, window.wRmsDb);
    }

    std::printf("\nLevels:");
    const int channels = analyser.getNumChannels();
    for (int ch = 0; ch < channels; ++ch)
        std::printf("  %s %.1f dB RMS / %.1f dB peak%s", analyser.getChannelName(ch), analyser.getRmsDb(ch),
                    analyser.getPeakDb(ch), ch < channels - 1 ? "," : "\n");
    std::printf("\n%s file: %s\n", analyser.hasDirections() ? "B-format" : convention,
                output.getFullPathName().toRawUTF8());
}

// Converts one take and measures it; prints nothing but the progress bar. With analyser set, converts
// the demo scene instead of the inputs and feeds the analyser.
TakeRecord convertTake(const CommandLine& line, const std::vector<juce::File>& inputs,
                       const juce::File& output, std::optional<DirectionAnalyser>* analyser = nullptr)
{
    TakeRecord take;
    take.inputs = inputs;
    take.output = output;
    const auto failWith = [&take](const juce::String& message)
    {
        take.error = message;
        return take;
    };

    std::unique_ptr<CapsuleSource> source;
    auto inputFormat = ConversionSettings::SampleFormat::float32;
    TakeMetadata inputMetadata;
    std::vector<TakeRecord::Warning> fileWarnings;
    const auto warnAbout = [&fileWarnings](TakeWarning::Kind kind, const juce::String& text,
                                           const char* brief) {
        fileWarnings.push_back({kind, -1, text, brief});
    };
    if (analyser != nullptr)
    {
        source = std::make_unique<DemoScene>();
    }
    else
    {
        juce::String error;
        auto files = CapsuleFileSource::open(inputs, error);
        if (files == nullptr)
            return failWith(error);
        inputFormat = files->getNativeSampleFormat();
        inputMetadata = files->getMetadata();
        for (const auto& warning : files->getWarnings())
            warnAbout(TakeWarning::Kind::inputLength, warning, "input length");
        source = std::move(files);
    }

    if (auto checked = BFormatFileWriter::checkTarget(output, inputs, line.force); checked.failed())
        return failWith(checked.getErrorMessage());

    auto sampleFormat = ConversionSettings::SampleFormat::int24;
    const auto container = BFormatFileWriter::containerFor(output);
    if (auto resolved = BFormatFileWriter::resolveSampleFormat(container, line.settings.sampleFormat,
                                                               inputFormat, sampleFormat);
        resolved.failed())
        return failWith(resolved.getErrorMessage());

    TakeMetadata outputMetadata;
    if (BFormatFileWriter::carriesMetadata(container))
    {
        juce::String ixmlWarning;
        outputMetadata = inputMetadata.describeOutput(line.settings.outputFormat, source->getSampleRate(),
                                                      BFormatFileWriter::bitsOf(sampleFormat), ixmlWarning);
        if (ixmlWarning.isNotEmpty())
            warnAbout(TakeWarning::Kind::ixml, ixmlWarning, "iXML");
    }
    else if (!inputMetadata.isEmpty())
    {
        warnAbout(TakeWarning::Kind::metadataNotCarried,
                  "the input's bext and iXML metadata are not carried into " +
                      juce::String(OutputContainers::of(container).name) + " (write .wav to keep them)",
                  "metadata dropped");
    }

    BFormatFileWriter writer;
    if (auto opened = writer.open(output, source->getSampleRate(), sampleFormat,
                                  line.settings.outputChannels(), outputMetadata);
        opened.failed())
        return failWith(opened.getErrorMessage());

    ConversionJob job(line.settings);
    job.prepare(source->getSampleRate());

    MeasuredCapsuleSource measured(*source);
    ConversionJob::BlockListener onBlock =
        [&take, analyser](const juce::AudioBuffer<double>& block, int start, int n)
    {
        take.outputs.add(block, start, n);
        if (analyser != nullptr)
            (*analyser)->process(block, start, n);
    };
    if (analyser != nullptr)
        analyser->emplace(line.settings.outputFormat, source->getSampleRate(),
                          (int)(source->getSampleRate() / 2));

    ProgressReporter progress(stderr, ProgressReporter::wanted(stderr, line.quiet),
                              source->getLengthInFrames(), source->getSampleRate());
    const double started = juce::Time::getMillisecondCounterHiRes() * 0.001;
    auto result = job.run(measured, writer, InterruptSignals::flag(), onBlock,
                          [&progress](juce::int64 done) { progress.update(done); });
    progress.finish();
    take.appliedRotation = job.getAppliedRotation();

    if (InterruptSignals::flag().load())
    {
        writer.discard();
        take.outcome = TakeRecord::Outcome::interrupted;
        return failWith("interrupted; no output written");
    }
    if (result.wasOk())
        result = writer.commit(line.force);
    if (result.failed())
    {
        writer.discard();
        return failWith(result.getErrorMessage());
    }

    take.outcome = TakeRecord::Outcome::converted;
    take.seconds = juce::jmax(1.0e-6, juce::Time::getMillisecondCounterHiRes() * 0.001 - started);
    take.sampleRate = source->getSampleRate();
    take.frames = writer.getFramesWritten();
    take.sampleFormat = ConversionSettings::name(sampleFormat);
    take.capsules = measured.getStatistics();
    take.clippedSamples = writer.getClippedSamples();
    take.warnings = std::move(fileWarnings);
    for (auto& warning : CapsuleCheck::check(take.capsules, inputs))
        take.warnings.push_back(std::move(warning));
    if (take.clippedSamples > 0)
        take.warnings.push_back({TakeWarning::Kind::outputClipped, -1,
                                 juce::String(take.clippedSamples) +
                                     " samples clipped at full scale (--sample-format float32 keeps them)",
                                 "output clipped"});
    return take;
}

juce::Result writeReport(const CommandLine& line, const std::vector<TakeRecord>& takes, double started)
{
    ConversionReport report(line.settings, line.action == CommandLine::Action::batch);
    for (const auto& take : takes)
        report.add(take);
    report.setTotalSeconds(juce::Time::getMillisecondCounterHiRes() * 0.001 - started);
    return report.write(line.report);
}

int convert(const CommandLine& line)
{
    const double started = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const bool demo = line.action == CommandLine::Action::demo;
    if (line.report != juce::File())
    {
        auto audioFiles = line.inputs;
        audioFiles.push_back(line.output);
        if (auto checked = ConversionReport::checkTarget(line.report, audioFiles); checked.failed())
            return fail(checked.getErrorMessage());
    }

    std::optional<DirectionAnalyser> analyser;
    const auto take = convertTake(line, line.inputs, line.output, demo ? &analyser : nullptr);

    if (take.outcome == TakeRecord::Outcome::interrupted)
        return fail(take.error, interrupted);
    const auto reported =
        line.report != juce::File() ? writeReport(line, {take}, started) : juce::Result::ok();
    if (take.outcome == TakeRecord::Outcome::failed)
        return fail(take.error);

    if (!line.quiet)
    {
        if (demo)
            printDemoReport(*analyser, ConversionSettings::name(line.settings.outputFormat), line.output);

        const auto& s = line.settings;
        const double seconds = (double)take.frames / take.sampleRate;
        const juce::String tilt = s.chain.pitchDegrees != 0.0 || s.chain.rollDegrees != 0.0
                                      ? ", levelled from pitch " + juce::String(s.chain.pitchDegrees) +
                                            ", roll " + juce::String(s.chain.rollDegrees)
                                      : juce::String();
        std::printf("%s: wrote %s (%s, %s%s, rotation %g, %s, %g Hz): %lld frames (%s) in %.2f s, %.1fx real "
                    "time\n",
                    CommandLine::programName, line.output.getFullPathName().toRawUTF8(),
                    ConversionSettings::name(s.outputFormat),
                    ConversionSettings::name(s.chain.orientation).toRawUTF8(), tilt.toRawUTF8(),
                    (double)take.appliedRotation, take.sampleFormat.toRawUTF8(), take.sampleRate,
                    (long long)take.frames, ProgressReporter::formatDuration(seconds).toRawUTF8(),
                    take.seconds, seconds / take.seconds);
        std::fflush(stdout);
        BatchRunner::printWarnings(stderr, take, {});
    }
    return reported.wasOk() ? success : fail(reported.getErrorMessage());
}

int convertBatch(const CommandLine& line)
{
    const double started = juce::Time::getMillisecondCounterHiRes() * 0.001;
    BatchRunner batch(line.inputs, {line.output, line.outputSuffix, line.force, line.quiet});
    // The report may go into the output folder, so the folder is made first.
    if (auto prepared = batch.prepareFolder(); prepared.failed())
        return fail(prepared.getErrorMessage());
    if (line.report != juce::File())
    {
        auto audioFiles = line.inputs;
        const auto outputs = batch.outputs();
        audioFiles.insert(audioFiles.end(), outputs.begin(), outputs.end());
        if (auto checked = ConversionReport::checkTarget(line.report, audioFiles); checked.failed())
            return fail(checked.getErrorMessage());
    }

    const auto takes = batch.run([&line](const juce::File& input, const juce::File& output)
                                 { return convertTake(line, {input}, output); });

    const auto reported =
        line.report != juce::File() ? writeReport(line, takes, started) : juce::Result::ok();
    if (reported.failed())
        fail(reported.getErrorMessage());

    if (!takes.empty() && takes.back().outcome == TakeRecord::Outcome::interrupted)
        return interrupted;
    const bool anyFailed = std::any_of(
        takes.begin(), takes.end(), [](const auto& t) { return t.outcome == TakeRecord::Outcome::failed; });
    return anyFailed || reported.failed() ? failed : success;
}
} // namespace

int main(int argc, char* argv[])
{
    const auto line = CommandLine::parse(argc, argv);
    switch (line.action)
    {
    case CommandLine::Action::help:
    case CommandLine::Action::version:
        std::fputs(line.text.toRawUTF8(), stdout);
        return success;
    case CommandLine::Action::error:
        return fail(line.error, line.isUsageError ? usage : failed);
    case CommandLine::Action::convert:
    case CommandLine::Action::batch:
    case CommandLine::Action::demo:
        break;
    }

    InterruptSignals::install();
    return line.action == CommandLine::Action::batch ? convertBatch(line) : convert(line);
}
