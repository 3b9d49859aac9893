#pragma once

#include <memory>
#include <string>

namespace kalto
{
// Writes a QuickTime file of one PCM audio track, with the video stream of a clip copied into it
// packet for packet when one is given; the audio starts at the clip's first frame. The movie box
// goes at the end, so boxes can be added to it afterwards in place (SpatialAudioTagger::tagInPlace).
//
// Made by the system's FFmpeg libraries, which bring windowing and font libraries with them; they
// live in a module of their own (LibavQuickTimeMuxer) that the command loads only when it writes
// QuickTime, so converting to any other type maps none of them. Plain C++ across that boundary: no
// framework types. Each call returns the one-line reason it failed, or an empty string.
class QuickTimeMuxer
{
public:
    struct Audio
    {
        int sampleRate = 48000;
        int channels = 4;
        int bits = 24;
        bool isFloat = false;
    };

    virtual ~QuickTimeMuxer() = default;

    // Before open: the clip whose video stream goes into the file; fails on a clip without video.
    virtual std::string openVideo(const std::string& clip) = 0;
    virtual bool hasVideo() const = 0;
    virtual double getVideoSeconds() const = 0;
    virtual bool videoIsSpherical() const = 0;

    // Starts the file at path.
    virtual std::string open(const std::string& path, const Audio& audio) = 0;

    // Interleaved little-endian samples, bits / 8 bytes each.
    virtual std::string writeAudio(const void* interleaved, int frames) = 0;

    // The rest of the video, then the movie box; closes the file.
    virtual std::string finish() = 0;

    // The module's entry point, by this name.
    using Factory = QuickTimeMuxer* (*)();
    static constexpr const char* factoryName = "kalto_create_quicktime_muxer";
};
} // namespace kalto
