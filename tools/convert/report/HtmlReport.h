#pragma once

#include "core/ConversionSettings.h"
#include "take/TakeRecord.h"

#include <string>
#include <vector>

namespace kalto
{
// The report of a run as one page to look at in a browser: the settings, then per take its capsule
// levels with the capsule check's verdicts, each capsule's level over time, a map of where the sound
// came from with the front and the slate marked, loudness and warnings. Self-contained: inline SVG and
// CSS, no script and nothing fetched, so it opens offline and can be mailed as it is.
class HtmlReport
{
public:
    static std::string render(const ConversionSettings& settings, bool batch,
                              const std::vector<TakeRecord>& takes, double totalSeconds);

    // Text with &, <, >, " and ' written as character references.
    static juce::String escape(const juce::String& text);
};
} // namespace kalto
