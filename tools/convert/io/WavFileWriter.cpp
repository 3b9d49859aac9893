#include "io/WavFileWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include "dsp/VectorKernels.h"
#include <immintrin.h>
#define KALTO_INTERLEAVE_WIDE 1
#else
#define KALTO_INTERLEAVE_WIDE 0
#endif

namespace kalto
{
namespace
{
std::string le(juce::uint64 value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += (char)((value >> (8 * i)) & 0xff);
    return out;
}

std::string chunk(const char* id, const std::string& payload)
{
    return std::string(id, 4) + le(payload.size(), 4) + payload +
           (payload.size() % 2 != 0 ? std::string(1, '\0') : "");
}

juce::Result failure(const char* what)
{
    const int error = errno;
    return juce::Result::fail(juce::String(what) + ": " + juce::String(std::strerror(error)) +
                              (error == ENOSPC || error == EDQUOT ? " (disk full?)" : ""));
}

// Small enough to stay in the cache between packing the frames and the kernel copying them.
constexpr int bufferBytes = 1 << 16;

// RIFF id and size, WAVE, then the JUNK chunk that becomes ds64: 12 + 8 + 28 bytes.
constexpr juce::int64 formatChunkAt = 48;
constexpr int ds64Size = 28;

// Stores each sample as four little-endian bytes and moves on by its size, so a 24-bit sample is
// one store; the byte beyond is overwritten by the next sample or lies in the buffer's slack.
template <int bytes>
void interleave(unsigned char* out, const int* const* samples, int numChannels, int numFrames)
{
    for (int f = 0; f < numFrames; ++f)
        for (int c = 0; c < numChannels; ++c, out += bytes)
        {
            const auto v = juce::ByteOrder::swapIfBigEndian((juce::uint32)samples[c][f]);
            std::memcpy(out, &v, 4);
        }
}

#if KALTO_INTERLEAVE_WIDE
// Four channels of 24-bit samples, the usual B-format file, four frames at a time: the 4 x 4 block
// is transposed into frames and each frame's low three bytes a sample are gathered into 12 bytes.
// Each frame is stored as 16 bytes, like interleave()'s 4-byte stores: the next frame or the
// buffer's slack takes the excess.
[[gnu::target("avx2")]] void interleaveFourChannels24(unsigned char* out, const int* const* samples,
                                                      int numFrames) noexcept
{
    const __m128i lowThreeBytes = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int f = 0;
    for (; f + 4 <= numFrames; f += 4)
    {
        __m128i channel[4];
        for (int c = 0; c < 4; ++c)
            channel[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples[c] + f));
        const __m128i ab01 = _mm_unpacklo_epi32(channel[0], channel[1]),
                      ab23 = _mm_unpackhi_epi32(channel[0], channel[1]),
                      cd01 = _mm_unpacklo_epi32(channel[2], channel[3]),
                      cd23 = _mm_unpackhi_epi32(channel[2], channel[3]);
        const __m128i frame[4] = {_mm_unpacklo_epi64(ab01, cd01), _mm_unpackhi_epi64(ab01, cd01),
                                  _mm_unpacklo_epi64(ab23, cd23), _mm_unpackhi_epi64(ab23, cd23)};
        for (int k = 0; k < 4; ++k, out += 12)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(frame[k], lowThreeBytes));
    }
    const int* const rest[4] = {samples[0] + f, samples[1] + f, samples[2] + f, samples[3] + f};
    interleave<3>(out, rest, 4, numFrames - f);
}
#endif
} // namespace

juce::Result WavFileWriter::writeAt(const std::string& bytes, juce::int64 offset)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, (off_t)(offset + (juce::int64)done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failure("writing the header failed");
        done += (size_t)n;
    }
    return juce::Result::ok();
}

juce::Result WavFileWriter::open(int fileDescriptor, const Format& f, const std::string& bext,
                                 const std::string& ixml)
{
    jassert(f.numChannels <= 8);
    fd = fileDescriptor;
    format = f;
    bytesPerSample = format.bitsPerSample / 8;
    blockAlign = bytesPerSample * format.numChannels;
    dataBytes = framesWritten = 0;
    used = 0;
    bufferFrames = juce::jmax(1, bufferBytes / blockAlign);
    buffer.resize((size_t)bufferFrames * (size_t)blockAlign + 4);

    const juce::uint32 code = format.isFloat ? 3 : 1;
    // The standard sub-format GUIDs carry the format code in front of ...-0000-0010-8000-00AA00389B71;
    // the ambisonic ones in front of ...-0721-11D3-8644-C8C1CA000000.
    const std::string guidTail = format.ambisonicSubFormat
                                     ? std::string("\x21\x07\xD3\x11\x86\x44\xC8\xC1\xCA\x00\x00\x00", 12)
                                     : std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
    const auto rate = (juce::uint64)format.sampleRate;
    const std::string fmt = le(0xfffe, 2) + le((juce::uint64)format.numChannels, 2) + le(rate, 4) +
                            le(rate * (juce::uint64)blockAlign, 4) + le((juce::uint64)blockAlign, 2) +
                            le((juce::uint64)format.bitsPerSample, 2) + le(22, 2) +
                            le((juce::uint64)format.bitsPerSample, 2) + le(format.channelMask, 4) +
                            le(code, 4) + guidTail;

    std::string header = "RIFF" + le(0, 4) + "WAVE" + chunk("JUNK", std::string(ds64Size, '\0'));
    jassert((juce::int64)header.size() == formatChunkAt);
    header += chunk("fmt ", fmt);
    if (!bext.empty())
        header += chunk("bext", bext);
    if (!ixml.empty())
        header += chunk("iXML", ixml);
    header += "data" + le(0, 4);
    dataStart = (juce::int64)header.size();
    return writeAt(header, 0);
}

juce::Result WavFileWriter::flush()
{
    size_t done = 0;
    while (done < used)
    {
        const ssize_t n = ::pwrite(fd, buffer.data() + done, used - done, (off_t)(dataStart + dataBytes));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failure("writing the audio failed");
        done += (size_t)n;
        dataBytes += n;
    }
    used = 0;
    return juce::Result::ok();
}

juce::Result WavFileWriter::write(const int* const* samples, int numFrames)
{
    const int framesPerBlock = bufferFrames;
    for (int done = 0; done < numFrames;)
    {
        const int room = framesPerBlock - (int)(used / (size_t)blockAlign);
        const int frames = juce::jmin(room, numFrames - done);
        const int* moved[8] = {};
        for (int c = 0; c < format.numChannels && c < 8; ++c)
            moved[c] = samples[c] + done;

        auto* out = buffer.data() + used;
        switch (bytesPerSample)
        {
        case 2:
            interleave<2>(out, moved, format.numChannels, frames);
            break;
        case 3:
#if KALTO_INTERLEAVE_WIDE
            if (format.numChannels == 4 &&
                kalto::VectorKernels::getLevel() != kalto::VectorKernels::Level::baseline)
            {
                interleaveFourChannels24(out, moved, frames);
                break;
            }
#endif
            interleave<3>(out, moved, format.numChannels, frames);
            break;
        default:
            interleave<4>(out, moved, format.numChannels, frames);
            break;
        }
        used += (size_t)frames * (size_t)blockAlign;
        done += frames;
        framesWritten += frames;
        if (used == (size_t)bufferFrames * (size_t)blockAlign)
            if (auto flushed = flush(); flushed.failed())
                return flushed;
    }
    return juce::Result::ok();
}

juce::Result WavFileWriter::finish()
{
    if (auto flushed = flush(); flushed.failed())
        return flushed;
    if (dataBytes % 2 != 0)
        if (auto padded = writeAt(std::string(1, '\0'), dataStart + dataBytes); padded.failed())
            return padded;

    const auto riffSize = (juce::uint64)(dataStart + dataBytes + dataBytes % 2 - 8);
    std::string top;
    juce::uint64 dataSizeField = (juce::uint64)dataBytes;
    if (riffSize > largestPlainRiff)
    {
        top = "RF64" + le(0xffffffffu, 4) + "WAVE" + "ds64" + le(ds64Size, 4) + le(riffSize, 8) +
              le((juce::uint64)dataBytes, 8) + le((juce::uint64)framesWritten, 8) + le(0, 4);
        dataSizeField = 0xffffffffu;
    }
    else
    {
        top = "RIFF" + le(riffSize, 4) + "WAVE";
    }
    if (auto written = writeAt(top, 0); written.failed())
        return written;
    return writeAt(le(dataSizeField, 4), dataStart - 4);
}
} // namespace kalto
