/*
 * Builds the whole listing as one string and prints nothing itself. For a readable take, describe
 * writes a heading line with length and start time, then works out which file and channel hold
 * each capsule; a take with a problem gets a single line instead. Paths and times of day go
 * through the two small formatters here, lengths through ProgressReporter.
 */
#include "report/TakeListing.h"

#include "report/ProgressReporter.h"

#include <cmath>

namespace kalto
{
juce::String TakeListing::shortPath(const juce::File& file)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf(here) ? file.getRelativePathFrom(here) : file.getFullPathName();
}

juce::String TakeListing::timeOfDay(juce::uint64 samples, double sampleRate)
{
    // Rounding to whole milliseconds comes before the split, so a carry reaches every field:
    // 2879999 samples at 48000 Hz are 59999.98 ms, which round to 60000 and print as 00:01:00.000.
    // Hours are not wrapped at 24.
    const auto ms = (juce::int64)std::llround((double)samples * 1000.0 / sampleRate);
    return juce::String::formatted("%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                                   ms / 1000 % 60, ms % 1000);
}

juce::String TakeListing::describe(const CardScanner::Result& scan)
{
    juce::String text;
    for (const auto& take : scan.takes)
    {
        const auto& layout = take.layout;
        if (take.problem.isNotEmpty())
        {
            text << layout.name << ": " << shortPath(layout.files().front())
                 << " cannot be read: " << take.problem << "\n";
            // Nothing below runs for such a take, so its frames, rate and channel counts are not
            // used.
            continue;
        }
        text << layout.name << "  " << ProgressReporter::formatDuration((double)take.frames / take.sampleRate)
             << "  " << juce::String(take.sampleRate, 0) << " Hz  "
             << (take.start ? "starts " + timeOfDay(*take.start, take.sampleRate)
                            : juce::String("no start time"));
        if (layout.parts.size() > 1)
            text << "  joined from " << (int)layout.parts.size() << " parts";
        text << "\n";

        for (size_t p = 0; p < layout.parts.size(); ++p)
        {
            const auto& part = layout.parts[p];
            const auto& counts = take.fileChannels[p];
            const auto channels = part.channels.value_or(TakeLayout::Channels{1, 2, 3, 4});
            for (size_t capsule = 0; capsule < 4; ++capsule)
            {
                // The file that holds the capsule's channel, and the channel within it.
                int channel = channels[capsule];
                size_t file = 0;
                // Channels count from 1 across all files of the part. With counts {2, 2}, channel
                // 3 passes the first file and becomes channel 1 of the second. The walk stops at
                // the last file even if the number is still too high.
                while (file + 1 < counts.size() && channel > counts[file])
                    channel -= counts[file++];
                text << "  " << (layout.parts.size() > 1 ? "part " + juce::String((int)p + 1) + ", " : "")
                     << "capsule " << (int)capsule + 1 << ": " << shortPath(part.files[file]);
                if (counts[file] > 1)
                    text << " channel " << channel;
                text << "\n";
            }
        }
    }
    for (const auto& skipped : scan.skipped)
        text << "skipped " << shortPath(skipped.file) << ": " << skipped.reason << "\n";
    text << (int)scan.takes.size() << (scan.takes.size() == 1 ? " take, " : " takes, ")
         << (int)scan.skipped.size() << (scan.skipped.size() == 1 ? " file skipped\n" : " files skipped\n");
    return text;
}
} // namespace kalto
