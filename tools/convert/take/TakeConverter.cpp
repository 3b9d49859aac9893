/*
 * Runs a take from opening its source to a committed output file, filling in one record on the
 * way. Source, target, sample format and metadata are settled before the writer opens; then the
 * job pulls frames through the measuring source while its callbacks feed the analysers. The
 * writer's output is committed only after a run that succeeded and was not cancelled, and every
 * failure once it is open discards it. Measurements are gathered into the record last, when the
 * job has ended.
 */
#include "take/TakeConverter.h"

#include "io/BFormatFileWriter.h"
#include "io/OutputContainers.h"
#include "take/CapsuleCheck.h"
#include "take/CapsuleFileSource.h"
#include "take/ConversionJob.h"
#include "take/DemoScene.h"
#include "take/MeasuredCapsuleSource.h"

#include <memory>

namespace kalto
{
// The settings are copied, but cancel and the listener are only referred to and must outlive the
// converter.
TakeConverter::TakeConverter(const ConversionSettings& s, bool replace, const std::atomic<bool>& c,
                             Listener* l)
    : settings(s), replaceExisting(replace), cancel(c), listener(l)
{
}

TakeRecord TakeConverter::convert(const std::vector<juce::File>& inputs, const juce::File& output)
{
    const auto take = TakeLayout::of(inputs);
    return run(&take, output);
}

TakeRecord TakeConverter::convert(const TakeLayout& take, const juce::File& output)
{
    return run(&take, output);
}

TakeRecord TakeConverter::convertDemo(const juce::File& output)
{
    return run(nullptr, output);
}

// A null layout selects the demo scene, which has no input files, no metadata and float32 as its
// input format.
TakeRecord TakeConverter::run(const TakeLayout* layout, const juce::File& output)
{
    const bool demo = layout == nullptr;
    const auto inputs = layout != nullptr ? layout->files() : std::vector<juce::File>();
    std::vector<juce::File> capsuleFiles = inputs;
    TakeRecord take;
    take.inputs = inputs;
    take.output = output;
    // Returns a copy of the record as it stands, so whatever a failed take should report must be
    // set before this is called.
    const auto failWith = [&take](const juce::String& message)
    {
        take.error = message;
        return take;
    };

    std::unique_ptr<CapsuleSource> source;
    auto inputFormat = ConversionSettings::SampleFormat::float32;
    TakeMetadata inputMetadata;
    // Collected apart from the record and moved into it only on success, so a failed take returns
    // its error without these warnings.
    std::vector<TakeRecord::Warning> fileWarnings;
    const auto warnAbout = [&fileWarnings](TakeWarning::Kind kind, const juce::String& text,
                                           const char* brief) {
        fileWarnings.push_back({kind, -1, text, brief});
    };
    if (demo)
    {
        source = std::make_unique<DemoScene>();
    }
    else
    {
        juce::String error;
        auto files = CapsuleFileSource::open(*layout, error);
        if (files == nullptr)
            return failWith(error);
        // Everything needed from the file source is read here, before the pointer moves into the
        // more general source, which no longer offers these calls.
        capsuleFiles = files->getCapsuleFiles();
        inputFormat = files->getNativeSampleFormat();
        inputMetadata = files->getMetadata();
        for (const auto& warning : files->getWarnings())
            warnAbout(TakeWarning::Kind::inputLength, warning, "input length");
        source = std::move(files);
    }

    // Checked against the inputs before the writer opens anything, so a refused target needs no
    // discard.
    if (auto checked = BFormatFileWriter::checkTarget(output, inputs, replaceExisting); checked.failed())
        return failWith(checked.getErrorMessage());

    auto sampleFormat = ConversionSettings::SampleFormat::int24;
    const auto container = BFormatFileWriter::containerFor(output);
    // sampleFormat is an output of this call: the setting, the container and the input's own
    // format decide it, and the int24 above is only a starting value.
    if (auto resolved = BFormatFileWriter::resolveSampleFormat(container, settings.sampleFormat, inputFormat,
                                                               sampleFormat);
        resolved.failed())
        return failWith(resolved.getErrorMessage());

    TakeMetadata outputMetadata;
    if (BFormatFileWriter::carriesMetadata(container))
    {
        juce::String ixmlWarning;
        outputMetadata = inputMetadata.describeOutput(settings.outputFormat, source->getSampleRate(),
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

    // Set after describeOutput, whose result replaces the whole object and would wipe the
    // comments. It applies to containers without carried metadata as well.
    outputMetadata.comments = TakeMetadata::conventionComments(settings.outputFormat);
    BFormatFileWriter writer;
    // The length goes into a copy, so the stored options stay as given for the next take. The
    // writer must have them before it opens.
    auto movie = movieOptions;
    movie.takeFrames = source->getLengthInFrames();
    writer.setMovieOptions(movie);
    if (auto opened = writer.open(output, source->getSampleRate(), sampleFormat, settings.outputChannels(),
                                  outputMetadata);
        opened.failed())
        return failWith(opened.getErrorMessage());

    if (auto warning =
            writer.videoLengthWarning((double)source->getLengthInFrames() / source->getSampleRate());
        warning.isNotEmpty())
        warnAbout(TakeWarning::Kind::videoLength, warning, "video length");

    ConversionJob job(settings);
    if (auto prepared = job.prepare(source->getSampleRate()); prepared.failed())
    {
        // From here on the writer is open, so each early return has to discard what it began.
        writer.discard();
        return failWith(prepared.getErrorMessage());
    }

    const double rate = source->getSampleRate();
    MeasuredCapsuleSource measured(*source);
    // The job has to be prepared by now, as its B-format channel order is used here and for the W
    // channel below.
    DirectionAnalyser directions(job.bFormatChannels(), rate);
    std::optional<LoudnessMeter> wLoudness, stereoLoudness;
    if (settings.measureLoudness)
        wLoudness.emplace(1, rate);
    // The stereo meter reads output channels 0 and 1 as left and right, so it exists only for
    // two-channel outputs.
    if (settings.measureLoudness && settings.outputChannels() == 2)
        stereoLoudness.emplace(2, rate);
    const std::vector<int> wChannel{job.bFormatChannels()[0]}, stereoChannels{0, 1};

    // Hears the B-format inside the job, whereas onBlock below hears the finished output. Both
    // hold references to locals of this method, which stay alive because job.run returns before
    // they go.
    ConversionJob::BFormatListener onBFormat =
        [&directions, &wLoudness, &wChannel](const juce::AudioBuffer<double>& block, int start, int n)
    {
        directions.process(block, start, n);
        if (wLoudness)
            wLoudness->add(block, wChannel, start, n);
    };
    ConversionJob::BlockListener onBlock =
        [&take, &stereoLoudness, &stereoChannels](const juce::AudioBuffer<double>& block, int start, int n)
    {
        take.outputs.add(block, start, n);
        if (stereoLoudness)
            stereoLoudness->add(block, stereoChannels, start, n);
    };

    if (listener != nullptr)
        listener->writingStarted(take.name(), source->getLengthInFrames(), rate);
    ConversionJob::ProgressListener onProgress;
    if (listener != nullptr)
        onProgress = [this](juce::int64 done) { listener->framesWritten(done); };
    const double started = juce::Time::getMillisecondCounterHiRes() * 0.001;
    auto result = job.run(measured, writer, cancel, onBlock, onProgress, onBFormat);
    // Called before the result is looked at, so a listener told of the start also hears the end of
    // a cancelled or failed run.
    if (listener != nullptr)
        listener->writingEnded();
    take.appliedRotation = job.getAppliedRotation();

    // Looked at before the result, so a cancelled take is reported as interrupted whether the job
    // returned an error or had just finished. A cancel that comes after this check no longer stops
    // the commit.
    if (cancel.load())
    {
        writer.discard();
        take.outcome = TakeRecord::Outcome::interrupted;
        return failWith("interrupted; no output written");
    }
    // A failed commit replaces the result, so it shares the discard and the error path with a
    // failed run.
    if (result.wasOk())
        result = writer.commit(replaceExisting);
    if (result.failed())
    {
        writer.discard();
        return failWith(result.getErrorMessage());
    }

    take.outcome = TakeRecord::Outcome::converted;
    // The time includes the commit, and the lower limit keeps it above zero even for a very short
    // take.
    take.seconds = juce::jmax(1.0e-6, juce::Time::getMillisecondCounterHiRes() * 0.001 - started);
    take.sampleRate = source->getSampleRate();
    // Filled in only when the container's rate differs from the take's, so an unset value means
    // the rate was kept.
    if (const auto written = BFormatFileWriter::outputRateFor(container, take.sampleRate);
        written != take.sampleRate)
        take.resampledTo = written;
    take.frames = writer.getFramesWritten();
    take.sampleFormat = ConversionSettings::name(sampleFormat);
    take.capsules = measured.getStatistics();
    take.capsuleLevels = measured.getLevels();
    take.directions = directions.summarise();
    if (wLoudness)
        take.wLoudness = wLoudness->figures();
    if (stereoLoudness)
        take.stereoLoudness = stereoLoudness->figures();
    take.clippedSamples = writer.getClippedSamples();
    // The order is fixed: warnings from opening and writing the files, then those drawn from the
    // capsule statistics, then clipping.
    take.warnings = std::move(fileWarnings);
    for (auto& warning : CapsuleCheck::check(take.capsules, capsuleFiles))
        take.warnings.push_back(std::move(warning));
    if (take.clippedSamples > 0)
        take.warnings.push_back({TakeWarning::Kind::outputClipped, -1,
                                 juce::String(take.clippedSamples) +
                                     " samples clipped at full scale (--sample-format float32 keeps them)",
                                 "output clipped"});
    return take;
}
} // namespace kalto
