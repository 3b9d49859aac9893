#pragma once

#include "core/ConversionSettings.h"
#include "io/DurableFile.h"
#include "io/FlacFileWriter.h"
#include "io/OutputTarget.h"
#include "io/QuickTimeMuxer.h"
#include "io/SoxrResampler.h"
#include "io/SpatialAudioTagger.h"
#include "io/TakeMetadata.h"
#include "io/WavFileReader.h"
#include "io/WavFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace kalto
{
// Writes four-channel B-format (or two-channel UHJ) into a DurableFile: quantised into our own WAV
// writer for .wav and .amb, into libFLAC for FLAC (with the convention in its comments), into the
// framework's writer for AIFF, and into a QuickTime file with the spatial-audio box for .mov (at
// 48 kHz, resampled from any other rate).
class BFormatFileWriter
{
public:
    using Container = kalto::Container;

    ~BFormatFileWriter();

    // The target's checks, kept here for the callers that know only the writer.
    static Container containerFor(const juce::File& target) { return OutputTarget::containerFor(target); }
    static juce::Result resolveSampleFormat(Container container, ConversionSettings::SampleFormat requested,
                                            ConversionSettings::SampleFormat inputFormat,
                                            ConversionSettings::SampleFormat& resolved)
    {
        return OutputTarget::resolveSampleFormat(container, requested, inputFormat, resolved);
    }
    static juce::Result checkTarget(const juce::File& target, const std::vector<juce::File>& inputs,
                                    bool replaceExisting)
    {
        return OutputTarget::checkTarget(target, inputs, replaceExisting);
    }
    static int bitsOf(ConversionSettings::SampleFormat format) noexcept
    {
        return OutputTarget::bitsOf(format);
    }
    static bool carriesMetadata(Container container) noexcept
    {
        return OutputTarget::carriesMetadata(container);
    }

    // What a .mov output holds besides the B-format; set before open.
    struct MovieOptions
    {
        juce::File video; // whose video stream is copied in, or none
        bool addSphericalVideo = false;
        juce::File headLockedStereo; // a stereo WAV appended as channels 5 and 6, or none
        juce::int64 takeFrames = -1; // the take's length, which the stereo file must match
    };
    void setMovieOptions(const MovieOptions& options) { movie = options; }

    // The rate .mov files are written at.
    static constexpr double movieSampleRate = 48000.0;

    // The rate of the file written: the take's, or for .mov always 48 kHz.
    static double outputRateFor(Container container, double sampleRate) noexcept
    {
        return container == Container::mov ? movieSampleRate : sampleRate;
    }

    // A warning for a video whose length differs from the take's by more than half a second, or an
    // empty string; after open.
    juce::String videoLengthWarning(double takeSeconds) const;

    // Before processing starts. numChannels is 4 (B-format) or 2 (stereo); metadata's bext and
    // iXML go into WAV and .amb outputs, its comments into FLAC.
    juce::Result open(const juce::File& target, double sampleRate, ConversionSettings::SampleFormat format,
                      int numChannels = 4, const TakeMetadata& metadata = {});

    // After open, before writing: reserves the disk space of totalFrames frames of uncompressed audio
    // (see DurableFile::reserve). FLAC, whose size is not known in advance, reserves nothing.
    void reserve(juce::int64 totalFrames);

    // During processing, one thread at a time. Appends frames [start, start + numFrames) of the first
    // numChannels channels. Integer formats are rounded to the nearest step and clipped to full scale;
    // float32 is the double rounded to single precision.
    juce::Result write(const juce::AudioBuffer<double>& block, int start, int numFrames);

    // After processing ended. Completes the file, checks it, and gives it the target's name durably.
    // Without replaceExisting a target that appeared meanwhile is left alone and the call fails.
    juce::Result commit(bool replaceExisting);

    // Deletes the temporary file, if any. Safe to call more than once.
    void discard();

    juce::int64 getFramesWritten() const noexcept { return framesWritten; }
    juce::int64 getClippedSamples() const noexcept { return clippedSamples; }
    const juce::File& getTemporaryFile() const noexcept { return file.getTemporaryFile(); }

private:
    juce::Result finishContainer();
    juce::Result openMovie();
    juce::Result writeFrames(const juce::AudioBuffer<double>& block, int start, int numFrames);
    juce::Result finishMovie();

    juce::File target;
    Container container = Container::unknown;
    ConversionSettings::SampleFormat format = ConversionSettings::SampleFormat::int24;
    double sampleRate = 0.0;
    int channels = 4;
    DurableFile file;
    std::unique_ptr<juce::AudioFormatWriter> writer; // AIFF
    std::unique_ptr<WavFileWriter> wavWriter;        // WAV and .amb
    std::unique_ptr<FlacFileWriter> flacWriter;
    std::unique_ptr<QuickTimeMuxer> muxer;           // .mov
    std::unique_ptr<SoxrResampler> resampler;        // .mov at other rates than 48 kHz
    std::unique_ptr<WavFileReader> stereoBed;        // .mov with a head-locked stereo bed
    juce::AudioBuffer<double> withBed;
    std::vector<char> interleaved;
    MovieOptions movie;
    SpatialAudioTagger::Request spatialRequest; // what goes into the movie box once it is written
    int fileChannels = 4;                       // channels plus the stereo bed
    juce::int64 outputFrames = 0;
    std::vector<std::vector<int>> packed;
    juce::int64 framesWritten = 0;
    juce::int64 clippedSamples = 0;
};
} // namespace kalto
