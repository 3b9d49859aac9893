#pragma once

#include "report/ProgressReporter.h"
#include "take/TakeConverter.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kalto
{
// The progress line of a batch whose takes are converted side by side: the takes running now, how
// many have ended of how many, the share of the whole batch done and the time left for it. Each take
// reports through a listener of its own; one line is drawn for all of them, at most ten times a
// second, from half a second on, and only on a terminal.
// Made and finished on the converting thread; the listeners are called from the takes' writing
// stages on several threads at once, so every change and redraw happens under one lock.
class BatchProgress
{
public:
    BatchProgress(std::FILE* stream, const ProgressReporter::Options& options, size_t count);

    // The listener for the take at index (from 0); it lives as long as this object.
    TakeConverter::Listener& listenerFor(size_t index);

    // When the take at index has ended, whether or not it wrote anything.
    void takeEnded(size_t index);

    // Prints other lines on the same stream: the progress line is wiped first and drawn again at its
    // next update, so the two never run into each other.
    void printing(const std::function<void()>& print);

    // After the batch: clears the line.
    void finish();

    // The figures the line shows: running takes' names, ended takes, the batch's share done.
    ProgressReporter::Figures figures(double now) const;

private:
    struct Take final : TakeConverter::Listener
    {
        BatchProgress* owner = nullptr;
        size_t index = 0;
        juce::String name;
        juce::int64 total = 0, done = 0;
        bool running = false, ended = false;

        void writingStarted(const juce::String& takeName, juce::int64 totalFrames,
                            double sampleRate) override;
        void framesWritten(juce::int64 framesDone) override;
        void writingEnded() override;
    };

    double now() const;
    void redraw(); // under lock
    void wipe();   // under lock

    std::FILE* stream;
    ProgressReporter::Options options;
    std::vector<std::unique_ptr<Take>> takes;
    mutable std::mutex lock;
    double startSeconds;
    double lastDrawSeconds = -1.0;
    bool drawn = false;
};
} // namespace kalto
