#include "report/ProgressReporter.h"

#include <unistd.h>

namespace kalto
{
ProgressReporter::ProgressReporter(std::FILE* s, bool on, juce::int64 total, double rate)
    : stream(s), enabled(on), totalFrames(total), sampleRate(rate),
      startSeconds(juce::Time::getMillisecondCounterHiRes() * 0.001)
{
}

bool ProgressReporter::wanted(std::FILE* s, bool quiet)
{
    return !quiet && ::isatty(::fileno(s)) == 1;
}

juce::String ProgressReporter::formatDuration(double seconds)
{
    const auto ms = (juce::int64)std::llround(seconds * 1000.0);
    const auto h = ms / 3600000, m = (ms / 60000) % 60, s = (ms / 1000) % 60, frac = ms % 1000;
    juce::String text;
    if (h > 0)
        text << juce::String(h) << ":" << juce::String(m).paddedLeft('0', 2);
    else
        text << juce::String(m);
    return text + ":" + juce::String(s).paddedLeft('0', 2) + "." + juce::String(frac).paddedLeft('0', 3);
}

void ProgressReporter::update(juce::int64 framesDone)
{
    if (!enabled || totalFrames <= 0)
        return;

    // Short conversions finish before a bar would be worth drawing.
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    if (now - startSeconds < 0.5 || now - lastDrawSeconds < 0.1)
        return;
    lastDrawSeconds = now;

    constexpr int width = 30;
    const double fraction = juce::jlimit(0.0, 1.0, (double)framesDone / (double)totalFrames);
    const int filled = (int)(fraction * width);
    const double elapsed = juce::jmax(1.0e-6, now - startSeconds);
    const double speed = (double)framesDone / sampleRate / elapsed;

    juce::String bar =
        juce::String::repeatedString("#", filled) + juce::String::repeatedString("-", width - filled);
    std::fprintf(stream, "\r[%s] %3d%%  %s / %s  %.1fx real time\033[K", bar.toRawUTF8(),
                 (int)(fraction * 100.0), formatDuration((double)framesDone / sampleRate).toRawUTF8(),
                 formatDuration((double)totalFrames / sampleRate).toRawUTF8(), speed);
    std::fflush(stream);
    drawn = true;
}

void ProgressReporter::finish()
{
    if (drawn)
    {
        std::fprintf(stream, "\r\033[K");
        std::fflush(stream);
        drawn = false;
    }
}
} // namespace kalto
