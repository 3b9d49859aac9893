#pragma once

#include "io/QuickTimeMuxer.h"

#include <memory>

namespace kalto
{
// The QuickTime muxer on the system's FFmpeg libraries (libavformat, libavcodec), built into the
// module the command loads (QuickTimeModule). No framework code: only libav and the standard library.
class LibavQuickTimeMuxer : public QuickTimeMuxer
{
public:
    LibavQuickTimeMuxer();
    ~LibavQuickTimeMuxer() override;

    std::string openVideo(const std::string& clip) override;
    bool hasVideo() const override;
    double getVideoSeconds() const override;
    bool videoIsSpherical() const override;
    std::string open(const std::string& path, const Audio& audio) override;
    std::string writeAudio(const void* interleaved, int frames) override;
    std::string finish() override;

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace kalto
