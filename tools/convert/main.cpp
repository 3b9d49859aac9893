// kalto-convert: converts A-format recordings to B-format with the plug-in's own signal path.

#include "BFormatFileWriter.h"
#include "CapsuleFileSource.h"
#include "CommandLine.h"
#include "ConversionJob.h"
#include "DemoScene.h"
#include "DirectionAnalyser.h"
#include "InterruptSignals.h"
#include "ProgressReporter.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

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

void warn(const CommandLine& line, const juce::String& message)
{
    if (!line.quiet)
        std::fprintf(stderr, "%s: warning: %s\n", CommandLine::programName, message.toRawUTF8());
}

void printDemoReport(const DirectionAnalyser& analyser, const juce::File& output)
{
    std::printf("\nA noise-and-tone source circles an upright microphone once in %.0f s, turning left\n"
                "and rising and falling by 30 degrees. Direction of the B-format's intensity:\n\n",
                DemoScene::durationSeconds);
    std::printf("   time    source az/el      estimated az/el   W level\n");
    for (const auto& window : analyser.getWindows())
    {
        const double middle = window.startSeconds + 0.25;
        std::printf("  %5.2f s  %6.1f %6.1f      %6.1f %6.1f     %6.1f dB\n", window.startSeconds,
                    std::remainder(DemoScene::azimuthAt(middle), 360.0), DemoScene::elevationAt(middle),
                    window.azimuthDegrees, window.elevationDegrees, window.wRmsDb);
    }

    std::printf("\nLevels:");
    for (int ch = 0; ch < 4; ++ch)
        std::printf("  %s %.1f dB RMS / %.1f dB peak%s", analyser.getChannelName(ch), analyser.getRmsDb(ch),
                    analyser.getPeakDb(ch), ch < 3 ? "," : "\n");
    std::printf("\nB-format file: %s\n", output.getFullPathName().toRawUTF8());
}

int convert(const CommandLine& line)
{
    const bool demo = line.action == CommandLine::Action::demo;

    std::unique_ptr<CapsuleSource> source;
    auto inputFormat = ConversionSettings::SampleFormat::float32;
    TakeMetadata inputMetadata;
    if (demo)
    {
        source = std::make_unique<DemoScene>();
    }
    else
    {
        juce::String error;
        auto files = CapsuleFileSource::open(line.inputs, error);
        if (files == nullptr)
            return fail(error);
        inputFormat = files->getNativeSampleFormat();
        inputMetadata = files->getMetadata();
        for (const auto& warning : files->getWarnings())
            warn(line, warning);
        source = std::move(files);
    }

    if (auto checked = BFormatFileWriter::checkTarget(line.output, line.inputs, line.force); checked.failed())
        return fail(checked.getErrorMessage());

    auto sampleFormat = ConversionSettings::SampleFormat::int24;
    const auto container = BFormatFileWriter::containerFor(line.output);
    if (auto resolved = BFormatFileWriter::resolveSampleFormat(container, line.settings.sampleFormat,
                                                               inputFormat, sampleFormat);
        resolved.failed())
        return fail(resolved.getErrorMessage());

    TakeMetadata outputMetadata;
    if (BFormatFileWriter::carriesMetadata(container))
    {
        juce::String ixmlWarning;
        outputMetadata = inputMetadata.describeOutput(line.settings.outputFormat, source->getSampleRate(),
                                                      BFormatFileWriter::bitsOf(sampleFormat), ixmlWarning);
        if (ixmlWarning.isNotEmpty())
            warn(line, ixmlWarning);
    }
    else if (!inputMetadata.isEmpty())
    {
        warn(
            line,
            "the input's bext and iXML metadata are not carried into AIFF or FLAC (write .wav to keep them)");
    }

    BFormatFileWriter writer;
    if (auto opened = writer.open(line.output, source->getSampleRate(), sampleFormat, outputMetadata);
        opened.failed())
        return fail(opened.getErrorMessage());

    ConversionJob job(line.settings);
    job.prepare(source->getSampleRate());

    std::optional<DirectionAnalyser> analyser;
    ConversionJob::BlockListener onBlock;
    if (demo)
    {
        analyser.emplace(line.settings.outputFormat, source->getSampleRate(),
                         (int)(source->getSampleRate() / 2));
        onBlock = [&analyser](const juce::AudioBuffer<double>& block, int start, int n)
        { analyser->process(block, start, n); };
    }

    ProgressReporter progress(stderr, ProgressReporter::wanted(stderr, line.quiet),
                              source->getLengthInFrames(), source->getSampleRate());
    const double started = juce::Time::getMillisecondCounterHiRes() * 0.001;
    auto result = job.run(*source, writer, InterruptSignals::flag(), onBlock,
                          [&progress](juce::int64 done) { progress.update(done); });
    progress.finish();

    if (InterruptSignals::flag().load())
    {
        writer.discard();
        return fail("interrupted; no output written", interrupted);
    }
    if (result.wasOk())
        result = writer.commit(line.force);
    if (result.failed())
    {
        writer.discard();
        return fail(result.getErrorMessage());
    }
    const double elapsed = juce::jmax(1.0e-6, juce::Time::getMillisecondCounterHiRes() * 0.001 - started);

    if (line.quiet)
        return success;

    if (writer.getClippedSamples() > 0)
        std::fprintf(stderr,
                     "%s: warning: %lld samples clipped at full scale (--sample-format float32 keeps them)\n",
                     CommandLine::programName, (long long)writer.getClippedSamples());

    if (demo)
        printDemoReport(*analyser, line.output);

    const auto& s = line.settings;
    const double seconds = (double)writer.getFramesWritten() / source->getSampleRate();
    std::printf(
        "%s: wrote %s (%s, %s, rotation %g, %s, %g Hz): %lld frames (%s) in %.2f s, %.1fx real time\n",
        CommandLine::programName, line.output.getFullPathName().toRawUTF8(),
        ConversionSettings::name(s.outputFormat), ConversionSettings::name(s.orientation),
        (double)job.getAppliedRotation(), ConversionSettings::name(sampleFormat), source->getSampleRate(),
        (long long)writer.getFramesWritten(), ProgressReporter::formatDuration(seconds).toRawUTF8(), elapsed,
        seconds / elapsed);
    return success;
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
        return fail(line.error, usage);
    case CommandLine::Action::convert:
    case CommandLine::Action::demo:
        break;
    }

    InterruptSignals::install();
    return convert(line);
}
