#pragma once

#include "core/ConversionSettings.h"
#include "io/BFormatFileWriter.h"
#include "take/TakeRecord.h"

#include <atomic>
#include <vector>

namespace kalto
{
// Converts one take, from its files or from the demo scene, into one output file and returns what
// became of it: the outcome or the one-line reason it failed, the figures measured on the way and
// the warnings drawn from them. Prints nothing. A take that fails or is cancelled leaves no output
// and whatever was at the output's path before.
// Runs on the caller's thread, except the listener's progress calls (see Listener).
class TakeConverter
{
public:
    // Hears how far the writing of a take has got.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Once the source is open and the output can be written, before the first frame; takeName as
        // TakeRecord::name() gives it.
        virtual void writingStarted(const juce::String& takeName, juce::int64 totalFrames,
                                    double sampleRate) = 0;
        // From the job's writing stage, on one thread at a time: output frames written so far.
        virtual void framesWritten(juce::int64 framesDone) = 0;
        // After the last frame, or when writing stopped early.
        virtual void writingEnded() = 0;
    };

    // cancel is polled between chunks; once it is set the take ends as interrupted.
    TakeConverter(const ConversionSettings& settings, bool replaceExisting, const std::atomic<bool>& cancel,
                  Listener* listener = nullptr);

    // What .mov outputs hold besides the take (the video, the stereo bed); takeFrames is filled in.
    void setMovieOptions(const BFormatFileWriter::MovieOptions& options) { movieOptions = options; }

    // Converts A-format from one four-channel file or four mono files in capsule order.
    TakeRecord convert(const std::vector<juce::File>& inputs, const juce::File& output);

    // Converts the built-in demo scene.
    TakeRecord convertDemo(const juce::File& output);

private:
    TakeRecord run(const std::vector<juce::File>& inputs, const juce::File& output, bool demo);

    ConversionSettings settings;
    bool replaceExisting;
    const std::atomic<bool>& cancel;
    Listener* listener;
    BFormatFileWriter::MovieOptions movieOptions;
};
} // namespace kalto
