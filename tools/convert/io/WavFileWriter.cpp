#include "io/WavFileWriter.h"

#include "io/SampleKernels.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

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
            if (format.numChannels == 4)
            {
                // The usual B-format file, in vector lanes; what they leave, frame by frame.
                const int packed = SampleKernels::packFourChannels24(moved, out, frames);
                const int* const rest[4] = {moved[0] + packed, moved[1] + packed, moved[2] + packed,
                                            moved[3] + packed};
                interleave<3>(out + 12 * packed, rest, 4, frames - packed);
                break;
            }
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
