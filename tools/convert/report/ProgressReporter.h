#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <functional>

namespace kalto
{
// One line of progress on a terminal for conversions that take a while: drawn from half a second
// on, at most ten times a second, wiped when done. The line never reaches the terminal's last column,
// so it cannot wrap: on a narrow terminal its fields are shortened or left out, least useful first.
// Does nothing when the stream is not a terminal, so logs and pipes get only the closing lines the
// caller prints.
// Made and finished on the converting thread; update comes from the job's writing stage, one call at
// a time while the converting thread waits for the job.
class ProgressReporter
{
public:
    // A take's place in a batch; count 0 for a single conversion.
    struct Batch
    {
        size_t index = 0; // from 0
        size_t count = 0;
    };

    struct Options
    {
        bool enabled = false;
        // Columns available; 0 asks the stream's terminal at every redraw, so a resize is followed.
        int width = 0;
        // Seconds from any fixed point; the wall clock when empty.
        std::function<double()> clock;
    };

    // What one line shows.
    struct Figures
    {
        juce::String takeName;
        Batch batch;
        double fraction = 0.0;        // of the take, 0 to 1
        double doneSeconds = 0.0;     // of audio
        double totalSeconds = 0.0;    // of audio
        double speed = 0.0;           // audio seconds per second, 0 when not known yet
        double remainingSeconds = -1; // of the take, negative when not known yet
    };

    ProgressReporter(std::FILE* stream, const Options& options, const juce::String& takeName, Batch batch,
                     juce::int64 totalFrames, double sampleRate);

    void update(juce::int64 framesDone);
    // After the last update: clears the line.
    void finish();

    // Whether progress belongs on this stream: a terminal, and not asked to be quiet.
    static bool wanted(std::FILE* stream, bool quiet);

    // The terminal's width in columns, from the stream or $COLUMNS, else 80.
    static int terminalWidth(std::FILE* stream);

    // The line for these figures, fitted to fewer than width columns.
    static juce::String line(const Figures& figures, int width);

    // Columns a text takes: one per ASCII character, two for anything else, which may overcount but
    // never undercounts wide characters.
    static int columnsOf(const juce::String& text);

    // "m:ss.mmm", or "h:mm:ss.mmm" from an hour on.
    static juce::String formatDuration(double seconds);
    // "m:ss", or "h:mm:ss" from an hour on.
    static juce::String formatClock(double seconds);

private:
    double now() const;

    std::FILE* stream;
    Options options;
    juce::String takeName;
    Batch batch;
    juce::int64 totalFrames;
    double sampleRate;
    double startSeconds;
    double lastDrawSeconds = -1.0;
    bool drawn = false;
};
} // namespace kalto
