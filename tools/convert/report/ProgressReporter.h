#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

namespace kalto
{
// A progress bar on a terminal for conversions that take a while: drawn from half a second on, at
// most ten times a second, wiped when done. Does nothing when the stream is not a terminal, so logs
// and pipes stay clean.
// Made and finished on the converting thread; update comes from the job's writing stage, one call at
// a time while the converting thread waits for the job.
class ProgressReporter
{
public:
    ProgressReporter(std::FILE* stream, bool enabled, juce::int64 totalFrames, double sampleRate);

    void update(juce::int64 framesDone);
    // After the last update: clears the bar.
    void finish();

    // Whether a progress bar belongs on this stream: a terminal, and not asked to be quiet.
    static bool wanted(std::FILE* stream, bool quiet);

    // "m:ss.mmm", or "h:mm:ss.mmm" from an hour on.
    static juce::String formatDuration(double seconds);

private:
    std::FILE* stream;
    bool enabled;
    juce::int64 totalFrames;
    double sampleRate;
    double startSeconds;
    double lastDrawSeconds = -1.0;
    bool drawn = false;
};
} // namespace kalto
