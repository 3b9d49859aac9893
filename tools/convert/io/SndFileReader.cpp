/*
 * Opens an AIFF or FLAC file through libsndfile and delivers its frames as one array of doubles
 * per channel. open() tells the kind from the first four bytes, lets libsndfile parse the header,
 * and hands out a reader only once sample type, channel count, rate and length have passed its
 * checks. read() then decodes interleaved chunks into a reused buffer and spreads them over the
 * channels. The position kept between calls lets consecutive reads go on without a seek.
 */
#include "io/SndFileReader.h"

#include "io/SampleRateRange.h"

#include <cstring>

namespace kalto
{
namespace
{
enum class Kind
{
    other,
    aiff,
    flac
};

// A file that cannot be opened or has fewer than four bytes counts as other, which open() refuses.
Kind kindOf(const juce::File& file)
{
    juce::FileInputStream in(file);
    char magic[4] = {};
    if (!in.openedOk() || in.read(magic, 4) != 4)
        return Kind::other;
    if (std::memcmp(magic, "FORM", 4) == 0)
        return Kind::aiff;
    if (std::memcmp(magic, "fLaC", 4) == 0)
        return Kind::flac;
    return Kind::other;
}

// The smallest FLAC frame is a 6-byte header, one byte a channel and a 2-byte footer, and no frame
// holds more than 65535 samples a channel.
constexpr juce::int64 smallestFlacFrameBytes = 9, largestFlacBlock = 65535;

constexpr int framesPerRead = 8192;
} // namespace

SndFileReader::~SndFileReader()
{
    if (sound != nullptr)
        sf_close(sound);
}

std::unique_ptr<SndFileReader> SndFileReader::open(const juce::File& file, juce::String& error)
{
    const auto kind = kindOf(file);
    if (kind == Kind::other)
    {
        error = "is not a WAV, AIFF or FLAC file";
        return nullptr;
    }
    const juce::String type = kind == Kind::aiff ? "an AIFF" : "a FLAC";

    // The reader exists before the handle does, so each early return below closes the handle
    // through the destructor, which must therefore accept a null one.
    std::unique_ptr<SndFileReader> reader(new SndFileReader());
    reader->sound = sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &reader->info);
    if (reader->sound == nullptr)
    {
        error = "is " + type + " file that cannot be decoded (" + juce::String(sf_strerror(nullptr)) + ")";
        return nullptr;
    }
    const auto& info = reader->info;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    // libsndfile detects the format by itself, and FORM also starts other IFF files such as 8SVX,
    // so its finding has to match the magic.
    if (major != (kind == Kind::aiff ? SF_FORMAT_AIFF : SF_FORMAT_FLAC))
    {
        error = "is " + type + " file that cannot be decoded (it reads as another format)";
        return nullptr;
    }

    switch (info.format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
        reader->bitsPerSample = 8;
        break;
    case SF_FORMAT_PCM_16:
        reader->bitsPerSample = 16;
        break;
    case SF_FORMAT_PCM_24:
        reader->bitsPerSample = 24;
        break;
    case SF_FORMAT_PCM_32:
        reader->bitsPerSample = 32;
        break;
    case SF_FORMAT_FLOAT:
        reader->bitsPerSample = 32, reader->isFloat = true;
        break;
    case SF_FORMAT_DOUBLE:
        reader->bitsPerSample = 64, reader->isFloat = true;
        break;
    default:
        error = "holds compressed audio; only PCM and floating-point AIFF and FLAC are read";
        return nullptr;
    }
    if (info.channels <= 0)
    {
        error = "has no valid channel count";
        return nullptr;
    }
    if (!SampleRateRange::contains((double)info.samplerate))
    {
        error = SampleRateRange::refusal(info.samplerate);
        return nullptr;
    }
    // SF_COUNT_MAX is libsndfile's mark for an unknown length.
    if (info.frames < 0 || info.frames == SF_COUNT_MAX)
    {
        error = "does not say how long it is";
        return nullptr;
    }
    // Dividing first counts whole frames: 100 bytes hold at most 11 of them, so 11 * 65535 =
    // 720885 samples a channel.
    const juce::int64 canHold = file.getSize() / smallestFlacFrameBytes * largestFlacBlock;
    if (kind == Kind::flac && (juce::int64)info.frames > canHold)
    {
        error = "claims " + juce::String((juce::int64)info.frames) + " frames, more than its " +
                juce::String(file.getSize()) + " bytes can hold";
        return nullptr;
    }
    return reader;
}

juce::Result SndFileReader::read(double* const* dest, juce::int64 start, int numFrames)
{
    jassert(start >= 0 && start + numFrames <= getLengthInFrames());

    if (start != position)
    {
        if (sf_seek(sound, start, SEEK_SET) != start)
            return juce::Result::fail("cannot seek to frame " + juce::String(start));
        position = start;
    }

    const int channels = info.channels;
    for (int done = 0; done < numFrames;)
    {
        // Chunks bound the buffer whatever the request: 20000 frames are read as 8192, 8192 and
        // 3616.
        const int frames = juce::jmin(framesPerRead, numFrames - done);
        const size_t samples = (size_t)frames * (size_t)channels;
        sf_count_t got;
        if (isFloat)
        {
            if (doubles.size() < samples)
                doubles.resize(samples);
            got = sf_readf_double(sound, doubles.data(), frames);
            for (sf_count_t f = 0; f < got; ++f)
                for (int c = 0; c < channels; ++c)
                    dest[c][done + f] = doubles[(size_t)f * (size_t)channels + (size_t)c];
        }
        else
        {
            // Integer samples arrive left-justified in 32 bits, which scale exactly.
            if (ints.size() < samples)
                ints.resize(samples);
            // A 16-bit sample of 16384 arrives as 16384 * 65536 = 1073741824, and times 2^-31
            // gives 0.5.
            got = sf_readf_int(sound, ints.data(), frames);
            for (sf_count_t f = 0; f < got; ++f)
                for (int c = 0; c < channels; ++c)
                    dest[c][done + f] =
                        (double)ints[(size_t)f * (size_t)channels + (size_t)c] * (1.0 / 2147483648.0);
        }
        // Advancing by what was got, even on a short read, keeps position level with libsndfile's
        // own, on which the seek test of the next call relies.
        position += got;
        // The frames got before a failure are already in dest. A plain end of data sets no
        // libsndfile error, hence the separate message.
        if (got != frames)
            return juce::Result::fail(sf_error(sound) != SF_ERR_NO_ERROR
                                          ? juce::String(sf_strerror(sound))
                                          : juce::String("the file ended early"));
        done += frames;
    }
    return juce::Result::ok();
}
} // namespace kalto
