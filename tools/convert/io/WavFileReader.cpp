/*
 * Opens a WAV file, walks its chunks to find the sample format, the audio data and the recorder's
 * metadata, then decodes any range of frames to doubles, one array per channel. open() hands out a
 * reader only after parse() has succeeded, so read() can rely on a checked format, data start and
 * length. A data size that disagrees with the file is settled in parse(), which leaves a warning
 * and a length that fits the file. File access after opening goes through pread() with explicit
 * offsets, so no call depends on where another left off.
 */
#include "io/WavFileReader.h"

#include "io/SampleKernels.h"
#include "io/SampleRateRange.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalto
{
namespace
{
// The span of a 32-bit size field. A larger size keeps only its remainder, so a wrapped field is
// short by a multiple of this.
constexpr juce::int64 fourGiB = (juce::int64)1 << 32;

// Bytes a system call reads: small enough for the frames to be decoded from the cache.
constexpr int bytesPerRead = 64 * 1024;

// Built from single bytes, so it works at any alignment and on any byte order; le32() and le64()
// are made from it.
juce::uint32 le16(const unsigned char* p)
{
    return (juce::uint32)p[0] | ((juce::uint32)p[1] << 8);
}

juce::uint32 le32(const unsigned char* p)
{
    return le16(p) | (le16(p + 2) << 16);
}

juce::uint64 le64(const unsigned char* p)
{
    return (juce::uint64)le32(p) | ((juce::uint64)le32(p + 4) << 32);
}

bool isId(const unsigned char* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

juce::String frameCount(juce::int64 frames)
{
    return juce::String(frames) + (frames == 1 ? " frame" : " frames");
}

// For error messages: bytes outside printable ASCII show as '?', so a damaged name cannot put
// control characters into the text.
juce::String chunkName(const unsigned char* p)
{
    juce::String name;
    for (int i = 0; i < 4; ++i)
        name << (p[i] >= 0x20 && p[i] < 0x7f ? juce::String::charToString((juce::juce_wchar)p[i]) : "?");
    return "'" + name + "'";
}

// The tail of the GUIDs whose first two bytes carry a WAVE format code: the standard one and the
// ambisonic B-format one.
const unsigned char standardGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Two code bytes and these 14 make up the 16-byte GUID, so parse() compares from the GUID's third
// byte on.
const unsigned char ambisonicGuidTail[14] = {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                             0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

// Converters from interleaved little-endian frames to one double array per channel.
template <int bytesPerSample, typename Decode>
void deinterleave(const unsigned char* in, double* const* dest, int numChannels, int numFrames, Decode decode)
{
    // Four channels (one file of A-format) and one (four mono files) are the cases that matter:
    // a fixed count lets the compiler unroll the frame.
    if (numChannels == 4)
    {
        double *a = dest[0], *b = dest[1], *c = dest[2], *d = dest[3];
        for (int f = 0; f < numFrames; ++f, in += 4 * bytesPerSample)
        {
            a[f] = decode(in);
            b[f] = decode(in + bytesPerSample);
            c[f] = decode(in + 2 * bytesPerSample);
            d[f] = decode(in + 3 * bytesPerSample);
        }
        return;
    }
    if (numChannels == 1)
    {
        for (int f = 0; f < numFrames; ++f, in += bytesPerSample)
            dest[0][f] = decode(in);
        return;
    }
    // Any other channel count: in moves on by one sample for each channel, so it stands at the
    // next frame when the inner loop ends.
    for (int f = 0; f < numFrames; ++f)
        for (int c = 0; c < numChannels; ++c, in += bytesPerSample)
            dest[c][f] = decode(in);
}

// The three bytes go into the top of a 32-bit word so that the sample's sign bit becomes the
// word's. FF FF FF becomes 0xFFFFFF00, which is -256, and divided by 2^31 gives -2^-23, one 24-bit
// step below zero.
double decode24(const unsigned char* p)
{
    const auto u = ((juce::uint32)p[0] << 8) | ((juce::uint32)p[1] << 16) | ((juce::uint32)p[2] << 24);
    return (double)(juce::int32)u * (1.0 / 2147483648.0);
}

// Picks a converter by sample format. It relies on parse() having admitted only 32 and 64 bits for
// float and 8, 16, 24 and 32 for integers; another size would fall into a wrong branch.
void decode(const unsigned char* in, double* const* dest, int numChannels, int bits, bool isFloat,
            int numFrames)
{
    // The common A-format file: four channels of 24 bits, in vector lanes.
    if (!isFloat && bits == 24 && numChannels == 4)
    {
        // The kernel returns how many frames it converted, and the scalar loop takes up the rest.
        // If it did 96 of 100 frames, the last four start at byte 12 * 96 = 1152 and at index 96
        // of each channel.
        const int done = SampleKernels::unpackFourChannels24(in, dest, numFrames);
        double* const rest[4] = {dest[0] + done, dest[1] + done, dest[2] + done, dest[3] + done};
        return deinterleave<3>(in + 12 * done, rest, numChannels, numFrames - done, decode24);
    }

    if (isFloat && bits == 64)
        return deinterleave<8>(in, dest, numChannels, numFrames,
                               [](const unsigned char* p)
                               {
                                   const juce::uint64 u = le64(p);
                                   double d;
                                   // Copying the bits is the defined way to read them as a
                                   // floating-point number; a pointer cast would break the
                                   // aliasing rules.
                                   std::memcpy(&d, &u, sizeof(d));
                                   return d;
                               });
    if (isFloat)
        return deinterleave<4>(in, dest, numChannels, numFrames,
                               [](const unsigned char* p)
                               {
                                   const juce::uint32 u = le32(p);
                                   float f;
                                   std::memcpy(&f, &u, sizeof(f));
                                   return (double)f;
                               });
    // Integer samples scale by a power of two, which is exact: 1 step of b bits is 2^(1-b).
    switch (bits / 8)
    {
    case 1:
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1.0 and 255 gives 127/128.
        return deinterleave<1>(in, dest, numChannels, numFrames,
                               [](const unsigned char* p) { return ((int)p[0] - 128) * (1.0 / 128.0); });
    case 2:
        // The cast to 16 bits brings the sign back: 0x8000 becomes -32768 and so -1.0.
        return deinterleave<2>(in, dest, numChannels, numFrames,
                               [](const unsigned char* p)
                               { return (double)(juce::int16)le16(p) * (1.0 / 32768.0); });
    case 3:
        return deinterleave<3>(in, dest, numChannels, numFrames, decode24);
    default:
        return deinterleave<4>(in, dest, numChannels, numFrames,
                               [](const unsigned char* p)
                               { return (double)(juce::int32)le32(p) * (1.0 / 2147483648.0); });
    }
}
} // namespace

// This also closes the descriptor when parse() fails, since open() then drops the reader.
WavFileReader::~WavFileReader()
{
    if (fd >= 0)
        ::close(fd);
}

// Looks at the first four bytes alone. A RIFF file of another kind passes here and is turned down
// by parse(), which also checks for 'WAVE'.
bool WavFileReader::isRiffFile(const juce::File& file)
{
    juce::FileInputStream in(file);
    unsigned char magic[4] = {};
    if (!in.openedOk() || in.read(magic, 4) != 4)
        return false;
    return isId(magic, "RIFF") || isId(magic, "RF64") || isId(magic, "BW64");
}

std::unique_ptr<WavFileReader> WavFileReader::open(const juce::File& file, juce::String& error)
{
    std::unique_ptr<WavFileReader> reader(new WavFileReader());
    reader->fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (reader->fd < 0)
    {
        // errno is read before any other system call can change it.
        error = "cannot be read (" + juce::String(std::strerror(errno)) + ")";
        return nullptr;
    }
    if (auto parsed = reader->parse(); parsed.failed())
    {
        error = parsed.getErrorMessage();
        return nullptr;
    }
#if defined(__linux__)
    ::posix_fadvise(reader->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return reader;
}

// False as well when no whole chunk header fits at position, even if position is exactly the
// file's end. The limit of 64 chunks bounds the work on a long chain.
bool WavFileReader::chunksRunToEnd(juce::int64 position) const
{
    // Chunks that follow the data, read as a chain, must end where the file ends (a missing pad
    // byte after the last one tolerated). Audio read as headers breaks the chain at once.
    for (int chunks = 0; chunks < 64 && position + 8 <= fileSize; ++chunks)
    {
        unsigned char header[8];
        if (::pread(fd, header, 8, (off_t)position) != 8)
            return false;
        for (int i = 0; i < 4; ++i)
            if (header[i] < 0x20 || header[i] > 0x7e)
                return false;
        const juce::int64 size = le32(header + 4);
        // Chunks start at even offsets, so an odd body has a pad byte that its size leaves out:
        // size 5 advances by 8 + 5 + 1 = 14. Where that last pad byte is missing, position lands
        // one past the end.
        position += 8 + size + (size & 1);
        if (position == fileSize || (position == fileSize + 1 && (size & 1) != 0))
            return true;
    }
    return false;
}

// Walks the chunks once, in file order. The 'fmt ' chunk must come before the data, and the first
// 'fmt ' chunk counts; metadata may stand on either side of the audio.
juce::Result WavFileReader::parse()
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return juce::Result::fail("cannot be read (" + juce::String(std::strerror(errno)) + ")");
    fileSize = (juce::int64)info.st_size;

    unsigned char header[12];
    if (::pread(fd, header, 12, 0) != 12)
        return juce::Result::fail("is too short to be a WAV file");
    // Decides how the data size is treated: RF64 and BW64 can take a 64-bit size from 'ds64',
    // while the recovery of an unusable size is for plain RIFF.
    const bool isPlainRiff = isId(header, "RIFF");
    if (!isPlainRiff && !isId(header, "RF64") && !isId(header, "BW64"))
        return juce::Result::fail("is not a WAV, AIFF or FLAC file");
    if (!isId(header + 8, "WAVE"))
        return juce::Result::fail("is a RIFF file but not WAVE audio (its type is " + chunkName(header + 8) +
                                  ")");

    juce::uint64 ds64DataSize = 0;
    bool hasDs64 = false, hasFmt = false, hasData = false;
    // The first chunk follows the 12-byte header. The overall size stored in that header is not
    // used; the real file size bounds the walk.
    juce::int64 position = 12;
    while (position + 8 <= fileSize)
    {
        unsigned char chunk[8];
        if (::pread(fd, chunk, 8, (off_t)position) != 8)
            return juce::Result::fail("cannot be read (" + juce::String(std::strerror(errno)) + ")");
        const juce::uint32 size32 = le32(chunk + 4);
        const juce::int64 bodyStart = position + 8;
        // The part of the body that is really in the file; it differs from size32 when the file
        // ends early.
        const juce::int64 bodyInFile = juce::jmin<juce::int64>(size32, fileSize - bodyStart);

        if (isId(chunk, "data"))
        {
            // The frame counts below divide by blockAlign, which has no checked value until 'fmt '
            // has been accepted.
            if (!hasFmt)
                return juce::Result::fail("has its audio data before the 'fmt ' chunk that describes it");

            hasData = true;
            dataStart = bodyStart;
            const juce::int64 available = fileSize - dataStart;
            juce::int64 declared = size32;
            // Capped at 2^62 so that the value fits a signed integer and the additions below
            // cannot overflow.
            if (!isPlainRiff && size32 == 0xffffffffu && hasDs64)
                declared = (juce::int64)juce::jmin<juce::uint64>(ds64DataSize, (juce::uint64)1 << 62);

            juce::int64 bytes = declared;
            const bool placeholder = size32 == 0 || size32 == 0xffffffffu;
            // A 5 GiB recording stores 1 GiB in its size field, and 5 >= 1 + 4 marks it as
            // wrapped. The chain test protects files whose size is right: a truly empty data chunk
            // followed by well-formed chunks up to the end keeps its 0 frames.
            if (isPlainRiff && available > 0 && (placeholder || available >= declared + fourGiB) &&
                !chunksRunToEnd(dataStart + declared + (declared & 1)))
            {
                bytes = available;
                const auto why = size32 == 0             ? juce::String("is 0")
                                 : size32 == 0xffffffffu ? juce::String("is 0xFFFFFFFF")
                                                         : juce::String("has wrapped past 4 GiB");
                warning = "has a data size field that " + why + " (" + frameCount(declared / blockAlign) +
                          "); reading the " + frameCount(available / blockAlign) +
                          " up to the end of the file";
            }
            else if (declared > available)
            {
                // With 6-byte frames, 600 bytes declared and 400 present, the warning says 100 and
                // 66 frames; the 4 bytes of the unfinished frame are left out.
                bytes = available;
                warning = "is cut short: its header says " + frameCount(declared / blockAlign) +
                          " but the file holds " + frameCount(available / blockAlign) + "; converting the " +
                          juce::String(available / blockAlign) + " present";
            }
            lengthInFrames = bytes / blockAlign;
            if (bytes < declared || bytes == available)
                break; // the data runs to the end of the file: nothing follows it
            // Reached when something follows the audio, so that 'bext' and 'iXML' chunks written
            // after it are still found.
            position = dataStart + declared + (declared & 1);
            continue;
        }

        // Before the audio a cut chunk means that there is nothing to convert. After it the audio
        // is already located, so a damaged tail does not refuse the file.
        if (bodyInFile < (juce::int64)size32 && !hasData)
            return juce::Result::fail("ends inside its " + chunkName(chunk) +
                                      " chunk, before any audio data");

        std::vector<unsigned char> body;
        const bool wanted =
            isId(chunk, "fmt ") || isId(chunk, "ds64") || isId(chunk, "bext") || isId(chunk, "iXML");
        // Bodies over 16 MiB are not loaded. Such a body stays empty, so the file is refused if it
        // is 'fmt ' and the chunk is passed over if it is one of the others.
        if (wanted && bodyInFile > 0 && bodyInFile <= (1 << 24))
        {
            body.resize((size_t)bodyInFile);
            if (::pread(fd, body.data(), body.size(), (off_t)bodyStart) != (ssize_t)body.size())
                return juce::Result::fail("cannot be read (" + juce::String(std::strerror(errno)) + ")");
        }

        if (isId(chunk, "ds64") && body.size() >= 24)
        {
            hasDs64 = true;
            // The data size is the second 64-bit number, after the RIFF size. It has an effect
            // only if this chunk comes before 'data', as the size is settled there.
            ds64DataSize = le64(body.data() + 8);
        }
        else if (isId(chunk, "fmt ") && !hasFmt)
        {
            if (body.size() < 16)
                return juce::Result::fail("has a 'fmt ' chunk too short to describe its audio");
            int tag = (int)le16(body.data());
            numChannels = (int)le16(body.data() + 2);
            const juce::uint32 rate = le32(body.data() + 4);
            blockAlign = (int)le16(body.data() + 12);
            bitsPerSample = (int)le16(body.data() + 14);
            if (tag == 0xfffe)
            {
                if (body.size() < 40)
                    return juce::Result::fail(
                        "has an extensible 'fmt ' chunk too short to name its sample format");
                // The GUID takes bytes 24 to 39, hence the test for 40. Its first two bytes
                // replace the extensible tag, so the checks below treat both header kinds alike.
                // The separate count of valid bits is not read: samples are scaled by their
                // container size.
                const auto* guid = body.data() + 24;
                if (std::memcmp(guid + 2, standardGuidTail, 14) == 0 ||
                    std::memcmp(guid + 2, ambisonicGuidTail, 14) == 0)
                    tag = (int)le16(guid);
                else
                    return juce::Result::fail("has a sample format this reader does not know (an unknown "
                                              "sub-format GUID)");
            }

            if (tag != 1 && tag != 3)
                return juce::Result::fail("holds compressed audio (WAVE format 0x" +
                                          juce::String::toHexString(tag).paddedLeft('0', 4).toUpperCase() +
                                          "); only PCM and floating-point WAV are read");
            isFloat = tag == 3;
            const bool bitsOk = isFloat ? (bitsPerSample == 32 || bitsPerSample == 64)
                                        : (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 ||
                                           bitsPerSample == 32);
            if (!bitsOk)
                return juce::Result::fail(
                    "holds " + juce::String(bitsPerSample) +
                    (isFloat ? "-bit floating-point" : "-bit integer") +
                    " samples, which are not read (PCM: 8, 16, 24 or 32 bits; float: 32 or 64)");
            if (numChannels <= 0 || rate == 0)
                return juce::Result::fail("has no valid sample rate or channel count");
            if (!SampleRateRange::contains((double)rate))
                return juce::Result::fail(SampleRateRange::refusal(rate));
            // read() steps by blockAlign and decode() by whole samples, so the two must agree: 4
            // channels of 24 bits need 4 * 24 / 8 = 12. With the checks above, this also rules out
            // a zero divisor.
            if (blockAlign != numChannels * bitsPerSample / 8)
                return juce::Result::fail("has an inconsistent 'fmt ' chunk (" + juce::String(blockAlign) +
                                          " bytes a frame for " + juce::String(numChannels) +
                                          " channels of " + juce::String(bitsPerSample) + " bits)");
            sampleRate = (double)rate;
            // Set last, after every check has passed, because the data branch takes it as proof of
            // a usable format.
            hasFmt = true;
        }
        else if (isId(chunk, "bext") && !metadata.hasBext)
        {
            // The result needs no test: a chunk that is too short leaves hasBext false, so a later
            // 'bext' chunk can still be taken.
            metadata.readBext(body.data(), body.size());
        }
        else if (isId(chunk, "iXML") && metadata.ixml.empty() && !body.empty())
        {
            metadata.ixml.assign(reinterpret_cast<const char*>(body.data()), body.size());
            // Writers pad the text with NULs.
            while (!metadata.ixml.empty() && metadata.ixml.back() == '\0')
                metadata.ixml.pop_back();
        }

        position = bodyStart + size32 + (size32 & 1);
    }

    if (!hasFmt)
        return juce::Result::fail("has no 'fmt ' chunk: not a usable WAV file");
    if (!hasData)
        return juce::Result::fail("has no audio data (no 'data' chunk)");
    return juce::Result::ok();
}

// The caller keeps the range within lengthInFrames. buffer and cursors are reused between calls,
// so one reader can serve one call at a time. After a failure, dest may already hold the frames of
// earlier blocks.
juce::Result WavFileReader::read(double* const* dest, juce::int64 start, int numFrames)
{
    jassert(start >= 0 && start + numFrames <= lengthInFrames);

    // A whole number of frames a system call.
    const int framesPerRead = juce::jmax(1, bytesPerRead / blockAlign);
    if (buffer.size() < (size_t)(framesPerRead * blockAlign))
        buffer.resize((size_t)(framesPerRead * blockAlign));

    // Copies of the channel pointers, because they move forward after each block while the
    // caller's own array stays unchanged.
    cursors.assign(dest, dest + numChannels);
    for (int done = 0; done < numFrames;)
    {
        const int frames = juce::jmin(framesPerRead, numFrames - done);
        const size_t bytes = (size_t)frames * (size_t)blockAlign;
        // Computed in 64 bits, as recordings may pass 4 GiB. With data at byte 44 and 12-byte
        // frames, frame 100 lies at 44 + 1200 = 1244.
        const off_t offset = (off_t)(dataStart + (start + done) * blockAlign);
        size_t got = 0;
        while (got < bytes)
        {
            // One call may return less than was asked, so the loop goes on until the block is
            // full. An interrupted call is repeated; a return of 0 means the file is now shorter
            // than when it was parsed.
            const ssize_t n = ::pread(fd, buffer.data() + got, bytes - got, offset + (off_t)got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return juce::Result::fail(n < 0 ? juce::String(std::strerror(errno))
                                                : juce::String("the file ended early"));
            got += (size_t)n;
        }
        decode(reinterpret_cast<const unsigned char*>(buffer.data()), cursors.data(), numChannels,
               bitsPerSample, isFloat, frames);
        for (auto& channel : cursors)
            channel += frames;
        done += frames;
    }
    return juce::Result::ok();
}
} // namespace kalto
