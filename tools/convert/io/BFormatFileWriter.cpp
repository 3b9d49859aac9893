#include "io/BFormatFileWriter.h"

#include "io/WavFileReader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include "dsp/VectorKernels.h"
#include <immintrin.h>
#define KALTO_QUANTISER_WIDE 1
#else
#define KALTO_QUANTISER_WIDE 0
#endif

namespace kalto
{
namespace
{
using SampleFormat = ConversionSettings::SampleFormat;

juce::String quoted(const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

juce::String systemError()
{
    return juce::String(std::strerror(errno));
}

bool sameFile(const juce::File& a, const juce::File& b)
{
    struct stat sa, sb;
    if (::stat(a.getFullPathName().toRawUTF8(), &sa) != 0 ||
        ::stat(b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Rounds to the nearest integer step (ties to even, the default rounding mode) and clips to the
// format's range; the results are plain steps, or left-justified in 32 bits as the framework's
// writers expect integer samples. NaN becomes 0. Clipping before rounding gives the same steps as clipping
// after, since the limits are whole steps; a sample counts as clipped when it rounds outside them, which is
// decided on the unrounded value: scale - 0.5 rounds up to scale, -scale - 0.5 to -scale.
struct Quantiser
{
    Quantiser(int bits, bool leftJustified)
        : scale((double)(1 << (bits - 1))), highest(scale - 1.0), lowest(-scale), roundsAbove(scale - 0.5),
          roundsBelow(-scale - 0.5), justify(leftJustified ? 32 - bits : 0)
    {
    }

    void run(const double* in, int* out, int numSamples, juce::int64& clipped) const noexcept
    {
#if defined(__SSE2__)
        juce::int64 count = 0;
        int s = 0;
#if KALTO_QUANTISER_WIDE
        // Each sample's steps are the same in every lane width; only the count is summed.
        const auto level = kalto::VectorKernels::getLevel();
        if (level == kalto::VectorKernels::Level::avx512)
            s = runAvx512(in, out, numSamples, count);
        else if (level == kalto::VectorKernels::Level::avx2)
            s = runAvx2(in, out, numSamples, count);
#endif
        // Two lanes at a time (SSE2 is part of every x86-64); an odd last sample goes through the
        // same lanes with a silent partner, so every sample takes one path.
        for (; s + 2 <= numSamples; s += 2)
            count += pair(_mm_loadu_pd(in + s), out + s, 2);
        if (s < numSamples)
            count += pair(_mm_set_pd(0.0, in[s]), out + s, 1);
        clipped += count;
#else
        for (int s = 0; s < numSamples; ++s)
        {
            double v = in[s] * scale;
            if (v >= roundsAbove || v < roundsBelow)
                ++clipped;
            v = v != v ? 0.0 : juce::jlimit(lowest, highest, v);
            out[s] = (int)((juce::uint32)(juce::int32)std::nearbyint(v) << justify);
        }
#endif
    }

private:
#if KALTO_QUANTISER_WIDE
// GCC 12's intrinsics header builds broadcasts from deliberately undefined registers, which its own
// uninitialised-use warnings then flag.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    // Eight samples at a time, the same operations as pair(); returns the samples done.
    [[gnu::target("avx512f")]] int runAvx512(const double* in, int* out, int numSamples,
                                             juce::int64& count) const noexcept
    {
        const __m512d scaleBy = _mm512_set1_pd(scale), above = _mm512_set1_pd(roundsAbove),
                      below = _mm512_set1_pd(roundsBelow), high = _mm512_set1_pd(highest),
                      low = _mm512_set1_pd(lowest);
        const __m128i shift = _mm_cvtsi32_si128(justify);
        int s = 0;
        for (; s + 8 <= numSamples; s += 8)
        {
            __m512d x = _mm512_mul_pd(_mm512_loadu_pd(in + s), scaleBy);
            x = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(x, x, _CMP_ORD_Q), x); // NaN -> +0
            const auto outside = (unsigned)(_mm512_cmp_pd_mask(x, above, _CMP_GE_OS) |
                                            _mm512_cmp_pd_mask(x, below, _CMP_LT_OS));
            x = _mm512_max_pd(_mm512_min_pd(x, high), low);
            const __m256i steps = _mm256_sll_epi32(_mm512_cvtpd_epi32(x), shift);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + s), steps);
            count += __builtin_popcount(outside);
        }
        return s;
    }

    // Four samples at a time, the same operations as pair(); returns the samples done.
    [[gnu::target("avx2")]] int runAvx2(const double* in, int* out, int numSamples,
                                        juce::int64& count) const noexcept
    {
        const __m256d scaleBy = _mm256_set1_pd(scale), above = _mm256_set1_pd(roundsAbove),
                      below = _mm256_set1_pd(roundsBelow), high = _mm256_set1_pd(highest),
                      low = _mm256_set1_pd(lowest);
        const __m128i shift = _mm_cvtsi32_si128(justify);
        int s = 0;
        for (; s + 4 <= numSamples; s += 4)
        {
            __m256d x = _mm256_mul_pd(_mm256_loadu_pd(in + s), scaleBy);
            x = _mm256_and_pd(x, _mm256_cmp_pd(x, x, _CMP_ORD_Q)); // NaN -> +0
            const auto outside =
                _mm256_or_pd(_mm256_cmp_pd(x, above, _CMP_GE_OS), _mm256_cmp_pd(x, below, _CMP_LT_OS));
            x = _mm256_max_pd(_mm256_min_pd(x, high), low);
            const __m128i steps = _mm_sll_epi32(_mm256_cvtpd_epi32(x), shift);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + s), steps);
            count += __builtin_popcount((unsigned)_mm256_movemask_pd(outside));
        }
        return s;
    }
#pragma GCC diagnostic pop
#endif
#if defined(__SSE2__)
    int pair(__m128d x, int* out, int numToStore) const noexcept
    {
        x = _mm_mul_pd(x, _mm_set1_pd(scale));
        x = _mm_and_pd(x, _mm_cmpord_pd(x, x)); // NaN -> +0
        const auto outside =
            _mm_or_pd(_mm_cmpge_pd(x, _mm_set1_pd(roundsAbove)), _mm_cmplt_pd(x, _mm_set1_pd(roundsBelow)));
        x = _mm_max_pd(_mm_min_pd(x, _mm_set1_pd(highest)), _mm_set1_pd(lowest));
        // Converts with the current rounding mode: to nearest, ties to even.
        const auto steps = _mm_sll_epi32(_mm_cvtpd_epi32(x), _mm_cvtsi32_si128(justify));
        if (numToStore == 2)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), steps);
        else
            *out = _mm_cvtsi128_si32(steps);
        const int mask = _mm_movemask_pd(outside);
        return (mask & 1) + (numToStore == 2 ? mask >> 1 : 0);
    }
#endif

    double scale, highest, lowest, roundsAbove, roundsBelow;
    int justify;
};

std::unique_ptr<juce::AudioFormat> makeFormat(BFormatFileWriter::Container container)
{
    switch (container)
    {
    case BFormatFileWriter::Container::aiff:
        return std::make_unique<juce::AiffAudioFormat>();
    case BFormatFileWriter::Container::flac:
        return std::make_unique<juce::FlacAudioFormat>();
    case BFormatFileWriter::Container::wav:
    case BFormatFileWriter::Container::amb:
    case BFormatFileWriter::Container::unknown:
        break;
    }
    return nullptr;
}

} // namespace

int BFormatFileWriter::bitsOf(SampleFormat format) noexcept
{
    switch (format)
    {
    case SampleFormat::int16:
        return 16;
    case SampleFormat::float32:
        return 32;
    case SampleFormat::int24:
    case SampleFormat::fromInput:
        break;
    }
    return 24;
}

BFormatFileWriter::~BFormatFileWriter()
{
    discard();
}

BFormatFileWriter::Container BFormatFileWriter::containerFor(const juce::File& target)
{
    return OutputContainers::forFile(target);
}

juce::Result BFormatFileWriter::resolveSampleFormat(Container container, SampleFormat requested,
                                                    SampleFormat inputFormat, SampleFormat& resolved)
{
    const bool floatCapable = OutputContainers::of(container).holdsFloats;
    if (requested == SampleFormat::fromInput)
    {
        resolved = inputFormat == SampleFormat::float32 && !floatCapable ? SampleFormat::int24 : inputFormat;
        if (resolved == SampleFormat::fromInput)
            resolved = SampleFormat::int24;
        return juce::Result::ok();
    }

    if (requested == SampleFormat::float32 && !floatCapable)
        return juce::Result::fail(juce::String(OutputContainers::of(container).name) +
                                  " holds integer samples only: use --sample-format int16 or int24");
    resolved = requested;
    return juce::Result::ok();
}

juce::Result BFormatFileWriter::checkTarget(const juce::File& target, const std::vector<juce::File>& inputs,
                                            bool replaceExisting)
{
    if (target.isDirectory())
        return juce::Result::fail("output " + quoted(target) + " is a folder");
    if (!target.getParentDirectory().isDirectory())
        return juce::Result::fail("output folder " + quoted(target.getParentDirectory()) + " does not exist");
    if (containerFor(target) == Container::unknown)
        return juce::Result::fail("output " + quoted(target) + " must end in " +
                                  OutputContainers::extensionList());

    for (const auto& input : inputs)
        if (target == input || sameFile(target, input))
            return juce::Result::fail("output " + quoted(target) + " is one of the inputs");

    if (target.exists() && !replaceExisting)
        return juce::Result::fail("output " + quoted(target) + " exists (use --force to replace it)");

    return juce::Result::ok();
}

juce::Result BFormatFileWriter::createTemporaryFile()
{
    const auto folder = target.getParentDirectory();
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto candidate =
            folder.getChildFile("." + target.getFileName() + "." + juce::String((int)::getpid()) + "-" +
                                juce::String(attempt) + ".part");
        const int fd =
            ::open(candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            // Kept open so the written data reaches the disk while converting.
            temporaryFd = fd;
            temporaryFile = candidate;
            flusher = std::make_unique<DiskFlusher>(fd);
            return juce::Result::ok();
        }
        if (errno != EEXIST)
            return juce::Result::fail("cannot create a file in " + quoted(folder) + ": " + systemError());
    }
    return juce::Result::fail("cannot create a temporary file in " + quoted(folder));
}

bool BFormatFileWriter::carriesMetadata(Container c) noexcept
{
    return OutputContainers::of(c).carriesMetadata;
}

juce::Result BFormatFileWriter::open(const juce::File& targetFile, double rate, SampleFormat sampleFormat,
                                     int numChannels, const TakeMetadata& metadata)
{
    jassert(writer == nullptr && wavWriter == nullptr && sampleFormat != SampleFormat::fromInput);
    jassert(numChannels == 2 || numChannels == 4);
    channels = numChannels;

    target = targetFile;
    container = containerFor(target);
    format = sampleFormat;
    sampleRate = rate;
    framesWritten = 0;
    reserved = false;
    clippedSamples = 0;

    auto audioFormat = makeFormat(container);
    if (audioFormat == nullptr && !carriesMetadata(container))
        return juce::Result::fail("output " + quoted(target) +
                                  " must end in .wav, .amb, .aif, .aiff or .flac");

    if (auto created = createTemporaryFile(); created.failed())
        return created;

    const int bits = bitsOf(format);
    if (carriesMetadata(container))
    {
        WavFileWriter::Format wavFormat;
        wavFormat.sampleRate = sampleRate;
        wavFormat.numChannels = channels;
        // Stereo keeps its left and right speaker positions.
        wavFormat.channelMask = channels == 2 ? 3u : 0u;
        wavFormat.bitsPerSample = bits;
        wavFormat.isFloat = format == SampleFormat::float32;
        wavFormat.ambisonicSubFormat = container == Container::amb;
        wavWriter = std::make_unique<WavFileWriter>();
        auto opened = wavWriter->open(temporaryFd, wavFormat,
                                      metadata.hasBext ? metadata.makeBextChunk() : "", metadata.ixml);
        if (opened.failed())
        {
            discard();
            return juce::Result::fail("cannot write " + quoted(target) + ": " + opened.getErrorMessage());
        }
        return juce::Result::ok();
    }

    auto stream = std::make_unique<juce::FileOutputStream>(temporaryFile);
    if (stream->failedToOpen())
    {
        discard();
        return juce::Result::fail("cannot write in " + quoted(target.getParentDirectory()));
    }

    juce::AudioFormatWriter* created = audioFormat->createWriterFor(
        stream.get(), sampleRate, (unsigned int)channels, bits, {}, container == Container::flac ? 5 : 0);

    if (created == nullptr)
    {
        stream.reset();
        discard();
        return juce::Result::fail("cannot write " + juce::String(bits) + "-bit samples at " +
                                  juce::String(sampleRate) + " Hz to " + quoted(target));
    }

    stream.release();
    writer.reset(created);
    return juce::Result::ok();
}

void BFormatFileWriter::reserve(juce::int64 totalFrames)
{
    // A FLAC file's size is not known in advance.
    if (temporaryFd < 0 || container == Container::flac || totalFrames <= 0)
        return;
    const auto bytes = totalFrames * channels * (bitsOf(format) / 8);
    // A failed reservation may still have taken part of the space, so it is given back all the same.
    ::fallocate(temporaryFd, FALLOC_FL_KEEP_SIZE, 0, (off_t)bytes);
    reserved = true;
}

juce::Result BFormatFileWriter::write(const juce::AudioBuffer<double>& block, int start, int numFrames)
{
    jassert((writer != nullptr || wavWriter != nullptr) && block.getNumChannels() >= channels);
    if (numFrames <= 0)
        return juce::Result::ok();

    // A slice at a time, so the quantised samples are still in the cache when they are packed.
    constexpr int sliceFrames = 2048;
    packed.resize((size_t)channels);
    const int bits = bitsOf(format);
    for (int done = 0; done < numFrames; done += sliceFrames)
    {
        const int frames = juce::jmin(sliceFrames, numFrames - done);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& out = packed[(size_t)ch];
            if ((int)out.size() < sliceFrames)
                out.resize((size_t)sliceFrames);

            const double* in = block.getReadPointer(ch, start + done);
            if (format == SampleFormat::float32)
            {
                for (int s = 0; s < frames; ++s)
                {
                    const float f = (float)in[s];
                    std::memcpy(&out[(size_t)s], &f, sizeof(f));
                }
            }
            else
            {
                Quantiser(bits, wavWriter == nullptr).run(in, out.data(), frames, clippedSamples);
            }
        }

        const int* channelData[5] = {};
        for (int ch = 0; ch < channels; ++ch)
            channelData[ch] = packed[(size_t)ch].data();
        if (wavWriter != nullptr)
        {
            if (auto written = wavWriter->write(channelData, frames); written.failed())
                return juce::Result::fail(quoted(temporaryFile) + ": " + written.getErrorMessage());
        }
        else if (!writer->write(channelData, frames))
        {
            return juce::Result::fail("writing " + quoted(temporaryFile) + " failed (disk full?)");
        }
    }

    framesWritten += numFrames;
    if (flusher != nullptr)
        flusher->written((juce::int64)numFrames * channels * (bitsOf(format) / 8));
    return juce::Result::ok();
}

juce::Result BFormatFileWriter::finishHeader()
{
    if (wavWriter != nullptr)
    {
        auto finished = wavWriter->finish();
        wavWriter.reset();
        if (finished.failed())
            return juce::Result::fail(quoted(temporaryFile) + ": " + finished.getErrorMessage());

        // A short write (a full disk while the header went out) shows as a length that is not ours.
        juce::String error;
        auto check = WavFileReader::open(temporaryFile, error);
        if (check == nullptr || check->getNumChannels() != channels ||
            check->getLengthInFrames() != framesWritten || check->getWarning().isNotEmpty())
            return juce::Result::fail("writing " + quoted(temporaryFile) + " failed (disk full?)");
    }
    else
    {
        // Deleting the writer completes the header and closes the stream.
        writer.reset();

        std::unique_ptr<juce::AudioFormatReader> check(
            makeFormat(container)->createReaderFor(temporaryFile.createInputStream().release(), true));
        if (check == nullptr || check->numChannels != (unsigned int)channels ||
            check->lengthInSamples != framesWritten)
            return juce::Result::fail("writing " + quoted(temporaryFile) + " failed (disk full?)");
    }

    // Space reserved past the end (a take shorter than announced) goes back to the disk.
    struct stat written;
    if (reserved && ::fstat(temporaryFd, &written) == 0)
        ::ftruncate(temporaryFd, written.st_size);

    // A failed background flush is reported only once, so the sync below may not see it again.
    if (auto flushed = flusher != nullptr ? flusher->stop() : juce::Result::ok(); flushed.failed())
        return juce::Result::fail("cannot save " + quoted(temporaryFile) + ": " + flushed.getErrorMessage());
    if (::fsync(temporaryFd) != 0)
        return juce::Result::fail("cannot save " + quoted(temporaryFile) + ": " + systemError());
    return juce::Result::ok();
}

juce::Result BFormatFileWriter::moveIntoPlace(bool replaceExisting)
{
    const auto from = temporaryFile.getFullPathName();
    const auto to = target.getFullPathName();

    if (replaceExisting)
    {
        if (::rename(from.toRawUTF8(), to.toRawUTF8()) != 0)
            return juce::Result::fail("cannot rename the finished file to " + quoted(target) + ": " +
                                      systemError());
        return juce::Result::ok();
    }

    // Never replace a file that appeared while we were converting.
    if (::renameat2(AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return juce::Result::ok();
    if (errno == EINVAL || errno == ENOSYS)
    {
        // File systems without the no-replace rename: a hard link fails on an existing name too.
        if (::link(from.toRawUTF8(), to.toRawUTF8()) == 0)
        {
            ::unlink(from.toRawUTF8());
            return juce::Result::ok();
        }
    }
    if (errno == EEXIST)
        return juce::Result::fail("output " + quoted(target) + " exists (use --force to replace it)");
    return juce::Result::fail("cannot rename the finished file to " + quoted(target) + ": " + systemError());
}

juce::Result BFormatFileWriter::commit(bool replaceExisting)
{
    jassert(writer != nullptr || wavWriter != nullptr);

    auto result = finishHeader();
    if (result.wasOk())
        result = moveIntoPlace(replaceExisting);

    if (result.failed())
    {
        discard();
    }
    else
    {
        flusher.reset();
        ::close(temporaryFd);
        temporaryFd = -1;
        temporaryFile = juce::File();
    }
    return result;
}

void BFormatFileWriter::discard()
{
    writer.reset();
    wavWriter.reset();
    flusher.reset();
    if (temporaryFd >= 0)
    {
        ::close(temporaryFd);
        temporaryFd = -1;
    }
    if (temporaryFile != juce::File())
    {
        ::unlink(temporaryFile.getFullPathName().toRawUTF8());
        temporaryFile = juce::File();
    }
}
} // namespace kalto
