/*
 * Formats take records into terminal text, with results on one stream and diagnostics and progress
 * on the other. In a batch, batchStarted sets the place that writingStarted hands to the progress
 * line, and takeEnded moves it on; batchTable sums up at the end. During a take the calls run
 * writingStarted, framesWritten, writingEnded, and the reporter exists only between the first and
 * the last. The quiet flag is checked in each printing method that honours it, not in one central
 * place.
 */
#include "report/TerminalReport.h"

#include "report/DisplayWidth.h"

#include "take/DemoScene.h"

#include <algorithm>
#include <cmath>

namespace kalto
{
namespace
{
// A dash stands for every outcome but converted, and for a rate of zero or less, which also keeps
// the division below from seeing a zero.
juce::String durationOf(const TakeRecord& take)
{
    if (take.outcome != TakeRecord::Outcome::converted || take.sampleRate <= 0.0)
        return "-";
    return ProgressReporter::formatDuration((double)take.frames / take.sampleRate);
}

// Joins the short form of each warning for a table cell; the full sentences are printed by
// warnings().
juce::String warningsOf(const TakeRecord& take)
{
    juce::StringArray briefs;
    for (const auto& w : take.warnings)
        briefs.add(w.brief);
    return briefs.isEmpty() ? juce::String("-") : briefs.joinIntoString(", ");
}
} // namespace

// Only the pointers are kept, so both streams and the name must outlive this object. It does not
// close the streams.
TerminalReport::TerminalReport(std::FILE* o, std::FILE* e, const char* name, bool q)
    : out(o), err(e), programName(name), quiet(q)
{
}

void TerminalReport::text(const juce::String& text) const
{
    std::fputs(text.toRawUTF8(), out);
    std::fflush(out);
}

void TerminalReport::error(const juce::String& message) const
{
    std::fprintf(err, "%s: %s\n", programName, message.toRawUTF8());
    std::fflush(err);
}

void TerminalReport::converted(const TakeRecord& take, const ConversionSettings& s) const
{
    if (quiet)
        return;

    // Length of the audio, as opposed to take.seconds, the time the conversion took. 480000 frames
    // at 48000 Hz are 10 s; converted in 2 s, they are reported as 5.0x real time.
    const double seconds = (double)take.frames / take.sampleRate;
    const juce::String tilt = s.chain.pitchDegrees != 0.0 || s.chain.rollDegrees != 0.0
                                  ? ", levelled from pitch " + juce::String(s.chain.pitchDegrees) +
                                        ", roll " + juce::String(s.chain.rollDegrees)
                                  : juce::String();
    const juce::String format =
        juce::String(ConversionSettings::name(s.outputFormat)) +
        (OutputFormats::of(s.outputFormat).headRelated ? " through " + s.headRelatedFile.getFileName()
                                                       : juce::String());
    // The UTF-8 pointers taken from temporary strings here last until the end of this one
    // statement. Moving such a pointer into a variable of its own would leave it dangling.
    std::fprintf(
        out,
        "%s: wrote %s (%s, %s%s, rotation %g, %s, %g Hz%s): %lld frames (%s) in %.2f s, %.1fx real "
        "time\n",
        programName, take.output.getFullPathName().toRawUTF8(), format.toRawUTF8(),
        ConversionSettings::name(s.chain.orientation).toRawUTF8(), tilt.toRawUTF8(),
        (double)take.appliedRotation, take.sampleFormat.toRawUTF8(), take.sampleRate,
        take.resampledTo > 0 ? (" resampled to " + juce::String(take.resampledTo) + " Hz").toRawUTF8() : "",
        (long long)take.frames, ProgressReporter::formatDuration(seconds).toRawUTF8(), take.seconds,
        seconds / take.seconds);
    std::fflush(out);
    // Comes after the flush of out, so that the summary stands above its warnings when both
    // streams go to the same terminal.
    warnings(take, {});
    std::fflush(err);
}

void TerminalReport::demo(const TakeRecord& take, OutputFormat format) const
{
    if (quiet)
        return;

    std::fprintf(out,
                 "\nA noise-and-tone source circles an upright microphone once in %.0f s, turning left\n"
                 "and rising and falling by 30 degrees. Direction of the B-format's intensity:\n\n"
                 "   time    source az/el      estimated az/el   W level\n",
                 DemoScene::durationSeconds);
    // An estimate covers a whole window, so it is compared with the source's position at the
    // window's middle. A window of 0.5 s starting at 1.0 s is held against the source at 1.25 s,
    // though the time column shows 1.00. Using the start instead would add an error of half a
    // window's movement.
    const double halfWindow = take.directions.windowSeconds / 2.0;
    for (const auto& window : take.directions.windows)
    {
        const double middle = window.startSeconds + halfWindow;
        // The remainder folds the source's azimuth into -180 to 180 degrees, so 270 prints as -90.
        std::fprintf(out, "  %5.2f s  %6.1f %6.1f      %6.1f %6.1f     %6.1f dB\n", window.startSeconds,
                     std::remainder(DemoScene::azimuthAt(middle), 360.0), DemoScene::elevationAt(middle),
                     window.azimuthDegrees, window.elevationDegrees, window.wRmsDb);
    }

    std::fprintf(out, "\nLevels:");
    const auto& convention = OutputFormats::of(format);
    const int channels = convention.numChannels();
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto f = take.outputs.get(ch);
        std::fprintf(out, "  %s %.1f dB RMS / %.1f dB peak%s", convention.channelNames[(size_t)ch],
                     ChannelStatistics::toDecibels(f.rms), ChannelStatistics::toDecibels(f.peak),
                     ch < channels - 1 ? "," : "\n");
    }
    std::fprintf(out, "\n%s file: %s\n", convention.axes ? "B-format" : convention.name,
                 take.output.getFullPathName().toRawUTF8());
}

void TerminalReport::takeEnded(const TakeRecord& take, size_t index, size_t count)
{
    // The place counts from 0, so index + 1 is that of the take after this one: when take 0 of 3
    // ends, the next progress line gets {1, 3}. This is done before the quiet check, so the place
    // moves on even when nothing is printed.
    batch = {index + 1, count};
    const bool failed =
        take.outcome == TakeRecord::Outcome::failed || take.outcome == TakeRecord::Outcome::interrupted;
    if (quiet && !failed)
        return;

    const auto name = take.name();
    juce::String line = "[" + juce::String((int)index + 1) + "/" + juce::String((int)count) + "] " + name +
                        ": " + TakeRecord::name(take.outcome);
    // An interrupted take gets its fixed wording even if it carries an error text; the error is
    // added only for the outcomes left over.
    if (take.outcome == TakeRecord::Outcome::converted)
        line << " to " << take.output.getFullPathName() << ", " << durationOf(take) << " in "
             << juce::String(take.seconds, 2) << " s";
    else if (take.outcome == TakeRecord::Outcome::interrupted)
        line << ", no output written";
    else if (take.error.isNotEmpty())
        line << ": " << take.error;
    std::fprintf(err, "%s: %s\n", programName, line.toRawUTF8());

    // The take's name goes before each warning because the lines of many takes follow one another
    // here; a single conversion passes an empty prefix.
    if (!quiet)
        warnings(take, name + ": ");
    std::fflush(err);
}

void TerminalReport::skipped(const juce::File& file, const juce::String& reason) const
{
    if (quiet)
        return;
    std::fprintf(err, "%s: skipped '%s': %s\n", programName, file.getFullPathName().toRawUTF8(),
                 reason.toRawUTF8());
    std::fflush(err);
}

void TerminalReport::batchTable(const std::vector<TakeRecord>& takes, size_t count,
                                size_t filesNotTaken) const
{
    if (quiet)
        return;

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

    // Only the first three columns are measured, header cells included. The warnings come last and
    // are not padded, so a long list of them widens nothing else.
    int widths[3] = {};
    for (int c = 0; c < 3; ++c)
        for (const auto& cell : columns[c])
            widths[c] = std::max(widths[c], DisplayWidth::of(cell));

    std::fputc('\n', out);
    for (int row = 0; row < columns[0].size(); ++row)
    {
        juce::String line;
        // The 2 is the gap between columns: if the widest cell takes 12 columns, the next one
        // starts after 14.
        for (int c = 0; c < 3; ++c)
            line << DisplayWidth::padded(columns[c][row], widths[c] + 2);
        line << columns[3][row];
        std::fprintf(out, "%s\n", line.toRawUTF8());
    }

    // Indexed by the outcome's numeric value, so the array needs a slot for every enumerator of
    // Outcome; adding one means enlarging it.
    int counts[4] = {};
    for (const auto& take : takes)
        ++counts[(int)take.outcome];
    // Files that fit no take are included in count and among the skipped records, so they are
    // taken off both. With count 5, one such file, 3 converted and 2 skipped records, the line
    // reads 4 takes, 3 converted, 1 skipped. The unsigned subtraction needs filesNotTaken to be no
    // larger than count.
    const auto takeCount = (int)(count - filesNotTaken);
    juce::String notTaken;
    if (filesNotTaken > 0)
        notTaken << "; " << (int)filesNotTaken << (filesNotTaken == 1 ? " file fits" : " files fit")
                 << " no take";
    std::fprintf(out, "\n%d %s: %d converted, %d skipped, %d failed%s%s\n", takeCount,
                 takeCount == 1 ? "take" : "takes", counts[(int)TakeRecord::Outcome::converted],
                 counts[(int)TakeRecord::Outcome::skipped] - (int)filesNotTaken,
                 counts[(int)TakeRecord::Outcome::failed],
                 counts[(int)TakeRecord::Outcome::interrupted] > 0 ? ", then interrupted" : "",
                 notTaken.toRawUTF8());
    std::fflush(out);
}

void TerminalReport::batchStarted(size_t count)
{
    // Without this call the count stays 0, which marks a single conversion for the progress line.
    batch = {0, count};
}

std::unique_ptr<BatchProgress> TerminalReport::sideBySide(size_t count) const
{
    ProgressReporter::Options options;
    options.enabled = ProgressReporter::wanted(err, quiet);
    return std::make_unique<BatchProgress>(err, options, count);
}

void TerminalReport::writingStarted(const juce::String& takeName, juce::int64 totalFrames, double sampleRate)
{
    // Width and clock keep their defaults, so the reporter asks the terminal for its width at each
    // redraw and uses the wall clock.
    ProgressReporter::Options options;
    options.enabled = ProgressReporter::wanted(err, quiet);
    // Each take gets a new reporter, built in place of one that may still be there, with its own
    // copy of the batch place.
    progress.emplace(err, options, takeName, batch, totalFrames, sampleRate);
}

void TerminalReport::framesWritten(juce::int64 framesDone)
{
    if (progress)
        progress->update(framesDone);
}

void TerminalReport::writingEnded()
{
    // The line is cleared before the reporter goes, so that later messages on err do not land on
    // its remains. After the reset, a late framesWritten does nothing.
    if (progress)
        progress->finish();
    progress.reset();
}

// Neither checks quiet nor flushes; both are left to the callers.
void TerminalReport::warnings(const TakeRecord& take, const juce::String& prefix) const
{
    for (const auto& w : take.warnings)
        std::fprintf(err, "%s: %swarning: %s\n", programName, prefix.toRawUTF8(), w.text.toRawUTF8());
}
} // namespace kalto
