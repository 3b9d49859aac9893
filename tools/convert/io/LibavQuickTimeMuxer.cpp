/*
 * Writes a QuickTime file with one PCM audio track and, when a clip was opened, that clip's video
 * packets copied without re-encoding. openVideo comes before open, which builds the output streams
 * from the clip; then writeAudio is called block by block, and finish copies the remaining video
 * and closes the file. The audio sets the pace: the count of frames written tells how far the
 * video may be copied. All libav handles live in State, whose destructor releases them after
 * success or failure. Methods that can fail return an empty string on success and a message
 * otherwise.
 */
#include "io/LibavQuickTimeMuxer.h"

// The libav headers declare C functions without C++ guards; without this the linker would look for
// mangled names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <cassert>
#include <cmath>
#include <cstring>

namespace kalto
{
namespace
{
std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// Float samples are 32-bit whatever bits says, but the block sizes below come from bits, so it
// must be 32 for float. Integer depths other than 16 are taken as 24.
AVCodecID pcmCodec(const QuickTimeMuxer::Audio& audio)
{
    if (audio.isFloat)
        return AV_CODEC_ID_PCM_F32LE;
    return audio.bits == 16 ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_S24LE;
}
} // namespace

struct LibavQuickTimeMuxer::State
{
    AVFormatContext* input = nullptr;
    int videoIndex = -1;
    AVFormatContext* output = nullptr;
    AVStream* audioStream = nullptr;
    AVStream* videoStream = nullptr;
    AVPacket* audioPacket = nullptr;
    AVPacket* videoPacket = nullptr;
    // videoPending means that videoPacket holds a packet not yet written; videoEnded stays set, so
    // the clip is not read again after its end.
    bool videoPending = false, videoEnded = false;
    // The clip's first timestamp in its own time base, subtracted from packet times so that its
    // start falls on the audio's zero.
    std::int64_t videoStart = 0;
    Audio audio;
    // Audio frames accepted so far: the next packet's timestamp and, divided by the sample rate,
    // the time up to which video is copied.
    std::int64_t framesWritten = 0;
    bool headerWritten = false;

    ~State()
    {
        if (output != nullptr)
        {
            // avformat_free_context does not close the file, so that comes first. After a
            // successful finish pb is already null and this is skipped.
            if (output->pb != nullptr)
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
        avformat_close_input(&input);
        av_packet_free(&audioPacket);
        av_packet_free(&videoPacket);
    }

    // The next packet of the clip's video into videoPacket; false at its end.
    bool readVideo()
    {
        while (!videoEnded)
        {
            // The packet may still hold data of another stream from the previous round, which must
            // be released before it is filled again.
            av_packet_unref(videoPacket);
            const int read = av_read_frame(input, videoPacket);
            if (read < 0)
            {
                videoEnded = true;
                break;
            }
            if (videoPacket->stream_index == videoIndex)
                return videoPending = true;
        }
        return videoPending = false;
    }

    // Copies video packets that start before seconds (all of them when seconds is infinite).
    std::string copyVideoUntil(double seconds)
    {
        if (videoStream == nullptr)
            return std::string();
        const auto inBase = input->streams[videoIndex]->time_base;
        while (videoPending || readVideo())
        {
            // Decode time is the order in which packets are stored; presentation time stands in
            // when it is missing. A packet with neither is copied at once.
            const auto dts = videoPacket->dts != AV_NOPTS_VALUE ? videoPacket->dts : videoPacket->pts;
            // With a time base of 1/30000, a start of 1000 and a dts of 16000, the packet lies at
            // 15000 / 30000 = 0.5 s, so a limit of 0.5 holds it back.
            if (dts != AV_NOPTS_VALUE && (double)(dts - videoStart) * av_q2d(inBase) >= seconds)
                break;
            if (videoPacket->pts != AV_NOPTS_VALUE)
                videoPacket->pts -= videoStart;
            if (videoPacket->dts != AV_NOPTS_VALUE)
                videoPacket->dts -= videoStart;
            // The start was subtracted in the clip's units, so rescaling must follow it. The
            // output's time base is read here because writing the header may have changed it.
            av_packet_rescale_ts(videoPacket, inBase, videoStream->time_base);
            videoPacket->stream_index = videoStream->index;
            // The byte position in the clip means nothing in the new file.
            videoPacket->pos = -1;
            const int written = av_interleaved_write_frame(output, videoPacket);
            // Cleared before the result is looked at: the muxer takes over the packet's data even
            // when it fails, leaving nothing to write again.
            videoPending = false;
            if (written < 0)
                return "muxing the video failed: " + avError(written);
        }
        return std::string();
    }
};

LibavQuickTimeMuxer::LibavQuickTimeMuxer() : state(std::make_unique<State>()) {}

LibavQuickTimeMuxer::~LibavQuickTimeMuxer() = default;

bool LibavQuickTimeMuxer::hasVideo() const
{
    return state->videoIndex >= 0;
}

double LibavQuickTimeMuxer::getVideoSeconds() const
{
    if (!hasVideo())
        return 0.0;
    const auto* stream = state->input->streams[state->videoIndex];
    // A stream's duration counts in its own time base: 300300 at 1/30000 is 10.01 s. The fallback
    // is the container's, in microseconds: 12500000 is 12.5 s. With neither known the answer is 0.
    if (stream->duration != AV_NOPTS_VALUE)
        return (double)stream->duration * av_q2d(stream->time_base);
    return state->input->duration != AV_NOPTS_VALUE ? (double)state->input->duration / AV_TIME_BASE : 0.0;
}

bool LibavQuickTimeMuxer::videoIsSpherical() const
{
    return hasVideo() && av_stream_get_side_data(state->input->streams[state->videoIndex],
                                                 AV_PKT_DATA_SPHERICAL, nullptr) != nullptr;
}

// On failure videoIndex stays -1, so hasVideo is false, and State still releases whatever was
// opened.
std::string LibavQuickTimeMuxer::openVideo(const std::string& clip)
{
    const auto name = "'" + clip + "'";
    // This level applies to the whole process, not just this muxer; errors reach the caller
    // through the returned strings.
    av_log_set_level(AV_LOG_QUIET);
    if (const int opened = avformat_open_input(&state->input, clip.c_str(), nullptr, nullptr); opened < 0)
        return std::string("cannot read the video " + name + ": " + avError(opened));
    if (const int found = avformat_find_stream_info(state->input, nullptr); found < 0)
        return std::string("cannot read the video " + name + ": " + avError(found));
    state->videoIndex = av_find_best_stream(state->input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (state->videoIndex < 0)
    {
        state->videoIndex = -1;
        return std::string(name + " has no video stream");
    }
    const auto* stream = state->input->streams[state->videoIndex];
    state->videoStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return std::string();
}

std::string LibavQuickTimeMuxer::open(const std::string& path, const Audio& audio)
{
    auto& s = *state;
    s.audio = audio;
    av_log_set_level(AV_LOG_QUIET);
    const auto fail = [&path](const std::string& what, int code)
    { return "cannot write '" + path + "': " + what + " (" + avError(code) + ")"; };

    if (const int made = avformat_alloc_output_context2(&s.output, nullptr, "mov", nullptr); made < 0)
        return fail("no QuickTime muxer", made);
    // Spherical-video side data is written only by the muxer's unofficial extensions.
    s.output->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;

    if (hasVideo())
    {
        const auto* in = s.input->streams[s.videoIndex];
        s.videoStream = avformat_new_stream(s.output, nullptr);
        if (s.videoStream == nullptr || avcodec_parameters_copy(s.videoStream->codecpar, in->codecpar) < 0)
            return fail("cannot copy the video stream", AVERROR(ENOMEM));
        // The tag belongs to the clip's container; 0 lets the QuickTime muxer choose its own for
        // the codec.
        s.videoStream->codecpar->codec_tag = 0;
        // Only a request: avformat_write_header may settle on another time base.
        s.videoStream->time_base = in->time_base;
        s.videoStream->avg_frame_rate = in->avg_frame_rate;
        s.videoStream->r_frame_rate = in->r_frame_rate;
        s.videoStream->sample_aspect_ratio = in->sample_aspect_ratio;
        av_dict_copy(&s.videoStream->metadata, in->metadata, 0);
        // Side data hangs on the stream, not its codec parameters, so the copy above leaves it
        // out. Spherical metadata is carried here.
        for (int i = 0; i < in->nb_side_data; ++i)
        {
            const auto& side = in->side_data[i];
            auto* copy = av_stream_new_side_data(s.videoStream, side.type, side.size);
            if (copy == nullptr)
                return fail("cannot copy the video's side data", AVERROR(ENOMEM));
            std::memcpy(copy, side.data, side.size);
        }
    }

    s.audioStream = avformat_new_stream(s.output, nullptr);
    if (s.audioStream == nullptr)
        return fail("cannot add the audio stream", AVERROR(ENOMEM));
    auto* par = s.audioStream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = pcmCodec(audio);
    par->sample_rate = audio.sampleRate;
    // No named layout: a 4-channel one would be called quad, which 360-video players refuse.
    par->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    par->ch_layout.nb_channels = audio.channels;
    par->bits_per_coded_sample = audio.bits;
    // Bytes in one frame across all channels: 4 channels of 24 bits give 12, and at 48000 Hz a bit
    // rate of 4608000.
    par->block_align = audio.channels * audio.bits / 8;
    par->bit_rate = (std::int64_t)audio.sampleRate * par->block_align * 8;
    s.audioStream->time_base = AVRational{1, audio.sampleRate};

    if (const int opened = avio_open(&s.output->pb, path.c_str(), AVIO_FLAG_WRITE); opened < 0)
        return fail("cannot open", opened);
    if (const int written = avformat_write_header(s.output, nullptr); written < 0)
        return fail("cannot start the QuickTime file", written);
    // Set once the header is out; writeAudio and finish assert it, so both need an open that got
    // this far.
    s.headerWritten = true;

    s.audioPacket = av_packet_alloc();
    s.videoPacket = av_packet_alloc();
    if (s.audioPacket == nullptr || s.videoPacket == nullptr)
        return fail("out of memory", AVERROR(ENOMEM));
    return std::string();
}

// interleaved must hold frames times channels samples in the little-endian format open declared.
// The samples are copied, so the caller may reuse its buffer on return.
std::string LibavQuickTimeMuxer::writeAudio(const void* interleaved, int frames)
{
    auto& s = *state;
    assert(s.headerWritten);
    if (frames <= 0)
        return std::string();
    // The video up to where this audio starts goes first, so the muxer interleaves the two in time
    // without holding either back.
    if (auto copied = s.copyVideoUntil((double)s.framesWritten / s.audio.sampleRate); !copied.empty())
        return copied;

    // 1024 frames of 4 channels at 24 bits are 1024 * 4 * 3 = 12288 bytes.
    const int bytes = frames * s.audio.channels * (s.audio.bits / 8);
    if (av_new_packet(s.audioPacket, bytes) < 0)
        return std::string("out of memory");
    std::memcpy(s.audioPacket->data, interleaved, (size_t)bytes);
    s.audioPacket->stream_index = s.audioStream->index;
    // PCM has no reordering, so both times are the same, counted in frames. After 24000 frames at
    // 48000 Hz the next packet starts at 0.5 s.
    s.audioPacket->pts = s.audioPacket->dts = s.framesWritten;
    s.audioPacket->duration = frames;
    av_packet_rescale_ts(s.audioPacket, AVRational{1, s.audio.sampleRate}, s.audioStream->time_base);
    const int written = av_interleaved_write_frame(s.output, s.audioPacket);
    if (written < 0)
        return std::string("writing the audio failed: " + avError(written));
    // Advances only after a successful write, so a failed block does not shift the timeline.
    s.framesWritten += frames;
    return std::string();
}

std::string LibavQuickTimeMuxer::finish()
{
    auto& s = *state;
    assert(s.headerWritten);
    // No packet time reaches infinity, so video that outlasts the audio is copied to its end.
    if (auto copied = s.copyVideoUntil(HUGE_VAL); !copied.empty())
        return copied;
    // Writes out packets still queued for interleaving and then the index players need, so it must
    // follow the last packet and precede the close.
    if (const int ended = av_write_trailer(s.output); ended < 0)
        return std::string("finishing the QuickTime file failed: " + avError(ended));
    // Closing flushes the last buffered bytes, so a write error can still surface here.
    if (const int closed = avio_closep(&s.output->pb); closed < 0)
        return std::string("closing the QuickTime file failed: " + avError(closed));
    return std::string();
}
} // namespace kalto

// C linkage and default visibility keep this name plain and exported, so it can be looked up in a
// library loaded at run time. The object passes to the caller, who must delete it.
extern "C" __attribute__((visibility("default"))) kalto::QuickTimeMuxer* kalto_create_quicktime_muxer()
{
    return new kalto::LibavQuickTimeMuxer();
}
