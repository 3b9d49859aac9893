/*
 * Encodes blocks of integer samples with libFLAC into a file whose descriptor stays the caller's.
 * open() builds the encoder and its comment block, write() feeds it, and finish() completes the
 * stream and frees both. A failed open() may leave a half-built encoder behind, which release()
 * clears on the next open() or on destruction. write() and finish() need an open() that succeeded.
 */
#include "io/FlacFileWriter.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstdio>
#include <unistd.h>

namespace kalto
{
struct FlacFileWriter::Encoder
{
    FLAC__StreamEncoder* stream = nullptr;
    FLAC__StreamMetadata* comments = nullptr;
    // True from a successful init until finish() takes over; tells release() whether the stream
    // still has to be ended.
    bool started = false;
};

FlacFileWriter::FlacFileWriter() = default;

FlacFileWriter::~FlacFileWriter()
{
    release();
}

void FlacFileWriter::release()
{
    if (encoder == nullptr)
        return;
    if (encoder->started)
        FLAC__stream_encoder_finish(encoder->stream); // closes the stream's copy of the descriptor
    if (encoder->stream != nullptr)
        FLAC__stream_encoder_delete(encoder->stream);
    // Freed last, because the stream refers to this block without copying it until it is finished.
    if (encoder->comments != nullptr)
        FLAC__metadata_object_delete(encoder->comments);
    encoder.reset();
}

juce::Result FlacFileWriter::open(int fd, const Format& format, const Comments& comments)
{
    release();
    encoder = std::make_unique<Encoder>();
    encoder->stream = FLAC__stream_encoder_new();
    encoder->comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (encoder->stream == nullptr || encoder->comments == nullptr)
        return juce::Result::fail("out of memory");

    for (const auto& [name, value] : comments)
    {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        // The entry's text is allocated here; passing false to the append hands that memory to the
        // comment block instead of copying it.
        if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(),
                                                                            value.c_str()) ||
            !FLAC__metadata_object_vorbiscomment_append_comment(encoder->comments, entry, false))
            return juce::Result::fail("cannot hold the comment " + juce::String(name));
    }

    auto* stream = encoder->stream;
    FLAC__stream_encoder_set_channels(stream, (unsigned)format.numChannels);
    FLAC__stream_encoder_set_bits_per_sample(stream, (unsigned)format.bitsPerSample);
    FLAC__stream_encoder_set_sample_rate(stream, (unsigned)format.sampleRate);
    FLAC__stream_encoder_set_compression_level(stream, 5);
    FLAC__stream_encoder_set_metadata(stream, &encoder->comments, 1);

    // The encoder closes what it writes to; the caller keeps its own descriptor.
    const int copy = ::dup(fd);
    FILE* file = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
    if (file == nullptr)
    {
        // Without a FILE nothing else owns the duplicate, so it is closed by hand.
        if (copy >= 0)
            ::close(copy);
        return juce::Result::fail("cannot open the file for writing");
    }
    if (FLAC__stream_encoder_init_FILE(stream, file, nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    {
        std::fclose(file);
        return juce::Result::fail("cannot write " + juce::String(format.bitsPerSample) + "-bit samples at " +
                                  juce::String(format.sampleRate) + " Hz");
    }
    encoder->started = true;
    return juce::Result::ok();
}

juce::Result FlacFileWriter::write(const int* const* samples, int numFrames)
{
    jassert(encoder != nullptr && encoder->started);
    // Takes one pointer per channel, each to numFrames samples.
    if (!FLAC__stream_encoder_process(encoder->stream, samples, (unsigned)numFrames))
        return juce::Result::fail(FLAC__stream_encoder_get_resolved_state_string(encoder->stream));
    return juce::Result::ok();
}

juce::Result FlacFileWriter::finish()
{
    jassert(encoder != nullptr && encoder->started);
    // Cleared first so that release() below does not finish the stream a second time.
    encoder->started = false;
    // Writes out the last, possibly short, block, so a write error can still surface here.
    const bool finished = FLAC__stream_encoder_finish(encoder->stream);
    release();
    return finished ? juce::Result::ok() : juce::Result::fail("completing the FLAC stream failed");
}
} // namespace kalto
