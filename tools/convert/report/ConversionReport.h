#pragma once

#include "core/ConversionSettings.h"
#include "take/TakeRecord.h"

#include <string>
#include <vector>

namespace kalto
{
// The JSON record of a run for quality checks by scripts: the settings, then per take its files,
// outcome, frames, capsule and output-channel figures, capsule levels over time, directions,
// loudness, warnings and timing. One run gives one
// report, with one entry per take (a single conversion has one).
class ConversionReport
{
public:
    ConversionReport(const ConversionSettings& settings, bool batch);

    void add(const TakeRecord& take);
    void setTotalSeconds(double seconds) noexcept { totalSeconds = seconds; }

    // The whole report as JSON text, ending with a newline.
    std::string toJson() const;

    // Refuses a report path that cannot be written or would replace one of the audio files.
    static juce::Result checkTarget(const juce::File& target, const std::vector<juce::File>& audioFiles);

    // Whether a report at target is the page to look at (HtmlReport) rather than JSON: an .html name.
    static bool writesPage(const juce::File& target);

    // Writes the report, as JSON or as a page by the target's name, to a hidden temporary file beside
    // the target and renames it into place, so the target is either the old file or the complete new
    // one.
    juce::Result write(const juce::File& target) const;

private:
    ConversionSettings settings;
    bool batch;
    std::vector<TakeRecord> takes;
    double totalSeconds = 0.0;
};
} // namespace kalto
