/*
 * Writes a take's blocks to a temporary file through one back end that the container decides: the
 * movie muxer, the WAV writer, the FLAC writer or the framework's writer. After open(), write()
 * adds the head-locked stereo and resamples where a movie needs it, and writeFrames() quantises,
 * packs and counts the result. commit() completes the container, checks or tags it, and only then
 * puts the file in place. framesWritten counts frames at the take's rate and outputFrames those
 * handed to the back end, so the two can differ once a resampler is at work.
 */
#include "io/BFormatFileWriter.h"

#include "io/QuickTimeModule.h"
#include "io/SampleKernels.h"
#include "io/SpatialAudioBox.h"
#include "io/SpatialAudioTagger.h"
#include "io/WavFileReader.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace kalto
{
namespace
{
using SampleFormat = ConversionSettings::SampleFormat;

constexpr auto quoted = &OutputTarget::quoted;

// Callers use the result without a check, so the containers that give nullptr here must have been
// handled by another back end first.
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
    case BFormatFileWriter::Container::mov:
    case BFormatFileWriter::Container::unknown:
        break;
    }
    return nullptr;
}

// Frames [from, to) of channels, interleaved into little-endian samples of Bytes bytes each.
template <int Bytes>
void interleave(const int* const* channels, int numChannels, int from, int to, unsigned char* out)
{
    // Skips the frames packed before from: with from = 8, four channels and 3 bytes a sample,
    // writing starts at byte 96.
    out += (size_t)from * (size_t)numChannels * Bytes;
    for (int s = from; s < to; ++s)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Unsigned, so the shifts work on the plain bit pattern: -2 is 0xFFFFFFFE and goes out
            // in 24 bits as FE FF FF.
            const auto value = (juce::uint32)channels[ch][s];
            for (int b = 0; b < Bytes; ++b)
                *out++ = (unsigned char)(value >> (8 * b));
        }
}

// Shared by failed writes and by finished files that read back with the wrong channels or length.
juce::Result diskFull(const juce::File& file)
{
    return juce::Result::fail("writing " + quoted(file) + " failed (disk full?)");
}
} // namespace

BFormatFileWriter::~BFormatFileWriter()
{
    // Covers a take abandoned before commit(), including one whose write() failed, since write()
    // does not discard by itself.
    discard();
}

juce::Result BFormatFileWriter::open(const juce::File& targetFile, double rate, SampleFormat sampleFormat,
                                     int numChannels, const TakeMetadata& metadata)
{
    // The caller must have replaced fromInput by a real sample format, because the bit depth and
    // the packing follow from it.
    jassert(writer == nullptr && wavWriter == nullptr && sampleFormat != SampleFormat::fromInput);
    jassert(numChannels == 2 || numChannels == 4);
    channels = numChannels;

    target = targetFile;
    container = containerFor(target);
    format = sampleFormat;
    sampleRate = rate;
    framesWritten = 0;
    clippedSamples = 0;

    // No back end has been made yet, so these two failures return without discard(); the later
    // ones all call it.
    if (auto known = OutputTarget::checkContainer(target); known.failed())
        return known;
    if (auto created = file.create(target); created.failed())
        return created;

    // openMovie() raises this by two when a head-locked stereo is added, while channels stays the
    // take's own count.
    fileChannels = channels;
    outputFrames = 0;
    if (container == Container::mov)
        return openMovie();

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
        auto opened = wavWriter->open(file.getDescriptor(), wavFormat,
                                      metadata.hasBext ? metadata.makeBextChunk() : "", metadata.ixml);
        if (opened.failed())
        {
            // The message can still be built after this: discard() touches neither target nor the
            // result in opened.
            discard();
            return juce::Result::fail("cannot write " + quoted(target) + ": " + opened.getErrorMessage());
        }
        return juce::Result::ok();
    }

    if (container == Container::flac)
    {
        flacWriter = std::make_unique<FlacFileWriter>();
        auto opened = flacWriter->open(file.getDescriptor(), {sampleRate, channels, bits}, metadata.comments);
        if (opened.failed())
        {
            discard();
            return juce::Result::fail("cannot write " + quoted(target) + ": " + opened.getErrorMessage());
        }
        return juce::Result::ok();
    }

    // The framework's writer works on a stream, so the temporary file is opened by its path here
    // instead of through the descriptor the WAV and FLAC writers are given.
    auto stream = std::make_unique<juce::FileOutputStream>(file.getTemporaryFile());
    if (stream->failedToOpen())
    {
        discard();
        return juce::Result::fail("cannot write in " + quoted(target.getParentDirectory()));
    }

    juce::AudioFormatWriter* created =
        makeFormat(container)->createWriterFor(stream.get(), sampleRate, (unsigned int)channels, bits, {}, 0);

    if (created == nullptr)
    {
        // When no writer is made the stream is still ours, and it is closed before the temporary
        // file is discarded.
        stream.reset();
        discard();
        return juce::Result::fail("cannot write " + juce::String(bits) + "-bit samples at " +
                                  juce::String(sampleRate) + " Hz to " + quoted(target));
    }

    // The new writer owns the stream from here on; keeping it in the unique_ptr as well would
    // delete it twice.
    stream.release();
    writer.reset(created);
    return juce::Result::ok();
}

void BFormatFileWriter::reserve(juce::int64 totalFrames)
{
    // Sized at the rate the file will have. A 96 kHz take written at 48 kHz gives 0.5, so 1000000
    // frames of four 24-bit channels reserve 500000 * 4 * 3 = 6000000 bytes. FLAC is left out
    // because its compressed size is not known beforehand. Call this after open(), which sets the
    // format and the channel count.
    const double stretch = outputRateFor(container, sampleRate) / sampleRate;
    if (container != Container::flac && totalFrames > 0)
        file.reserve((juce::int64)((double)totalFrames * stretch) * fileChannels * (bitsOf(format) / 8));
}

juce::Result BFormatFileWriter::write(const juce::AudioBuffer<double>& block, int start, int numFrames)
{
    jassert((writer != nullptr || wavWriter != nullptr || flacWriter != nullptr || muxer != nullptr) &&
            block.getNumChannels() >= channels);
    if (numFrames <= 0)
        return juce::Result::ok();

    const juce::AudioBuffer<double>* frames = &block;
    if (stereoBed != nullptr)
    {
        // Holds the take's channels first and the stereo's two after them. The last argument keeps
        // the allocation when the buffer is already large enough.
        withBed.setSize(fileChannels, numFrames, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            withBed.copyFrom(ch, 0, block, ch, start, numFrames);
        double* bed[2] = {withBed.getWritePointer(channels), withBed.getWritePointer(channels + 1)};
        // The stereo is read at the take's position, so blocks must arrive in order and
        // framesWritten may advance only after this read.
        if (auto read = stereoBed->read(bed, framesWritten, numFrames); read.failed())
            return juce::Result::fail("reading the head-locked stereo failed: " + read.getErrorMessage());
        frames = &withBed;
        // withBed holds just this block, from its frame 0, so the caller's offset no longer
        // applies.
        start = 0;
    }
    // The stereo is joined before resampling, so that both pass through the same resampler and
    // stay aligned. The resampler decides how many frames it hands back, which is why the callback
    // takes its own count.
    auto result = resampler != nullptr
                      ? resampler->process(*frames, start, numFrames,
                                           [this](const juce::AudioBuffer<double>& resampled, int n)
                                           { return writeFrames(resampled, 0, n); })
                      : writeFrames(*frames, start, numFrames);
    if (result.failed())
        return result;
    // Input frames, whatever number the resampler gave back for them.
    framesWritten += numFrames;
    return juce::Result::ok();
}

juce::Result BFormatFileWriter::writeFrames(const juce::AudioBuffer<double>& block, int start, int numFrames)
{
    // Hides the member of the same name on purpose of the count: the head-locked stereo's channels
    // are packed too.
    const int channels = fileChannels;
    const int bytesPerSample = bitsOf(format) / 8;

    // A slice at a time, so the quantised samples are still in the cache when they are packed.
    constexpr int sliceFrames = 2048;
    packed.resize((size_t)channels);
    // Our WAV and FLAC writers take plain steps, the framework's writer steps at the top of 32 bits.
    const SampleKernels::Quantiser quantiser(bitsOf(format), writer != nullptr);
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
                    // The float's bits travel in the int's storage, and memcpy moves them without
                    // breaking the aliasing rules. Values beyond full scale are kept and not
                    // counted as clipped.
                    std::memcpy(&out[(size_t)s], &f, sizeof(f));
                }
            }
            else
            {
                clippedSamples += SampleKernels::quantise(quantiser, in, out.data(), frames);
            }
        }

        // A file has at most six channels, so the list always ends in nullptr, which the
        // framework's writer needs to find its end.
        const int* channelData[8] = {};
        for (int ch = 0; ch < channels; ++ch)
            channelData[ch] = packed[(size_t)ch].data();
        if (muxer != nullptr)
        {
            // Little-endian, interleaved; four 24-bit channels in vector lanes, which store up to 4
            // bytes past the frames they pack.
            interleaved.resize((size_t)(frames * channels * bytesPerSample) + 4);
            auto* out = reinterpret_cast<unsigned char*>(interleaved.data());
            // The number of frames already packed; interleave() carries on from there, or does the
            // whole slice when it is 0.
            const int packed4 = channels == 4 && bytesPerSample == 3
                                    ? SampleKernels::packFourChannels24(channelData, out, frames)
                                    : 0;
            // The argument's type carries the sample width into the template, so the innermost
            // loop has a length fixed at compile time.
            const auto pack = [&](auto bytes)
            { interleave<decltype(bytes)::value>(channelData, channels, packed4, frames, out); };
            if (bytesPerSample == 2)
                pack(std::integral_constant<int, 2>());
            else if (bytesPerSample == 3)
                pack(std::integral_constant<int, 3>());
            else
                pack(std::integral_constant<int, 4>());
            // The muxer reports success as an empty string and failure as a message.
            if (const auto written = muxer->writeAudio(interleaved.data(), frames); !written.empty())
                return juce::Result::fail(quoted(file.getTemporaryFile()) + ": " + juce::String(written));
        }
        else if (wavWriter != nullptr)
        {
            if (auto written = wavWriter->write(channelData, frames); written.failed())
                return juce::Result::fail(quoted(file.getTemporaryFile()) + ": " + written.getErrorMessage());
        }
        else if (flacWriter != nullptr ? flacWriter->write(channelData, frames).failed()
                                       : !writer->write(channelData, frames))
        {
            return diskFull(file.getTemporaryFile());
        }
    }

    outputFrames += numFrames;
    // Bytes before any compression, for FLAC too: 512 frames of four 24-bit channels count as
    // 6144.
    file.written((juce::int64)numFrames * channels * bytesPerSample);
    return juce::Result::ok();
}

juce::Result BFormatFileWriter::finishContainer()
{
    const auto& written = file.getTemporaryFile();
    if (muxer != nullptr)
        return finishMovie();
    if (wavWriter != nullptr)
    {
        auto finished = wavWriter->finish();
        // The writer is let go before the file is opened again for the check below.
        wavWriter.reset();
        if (finished.failed())
            return juce::Result::fail(quoted(written) + ": " + finished.getErrorMessage());

        // A short write (a full disk while the header went out) shows as a length that is not ours.
        juce::String error;
        auto check = WavFileReader::open(written, error);
        // Comparing with framesWritten holds here because only movies are resampled, so the take's
        // count is also the file's. A warning from the reader counts as failure too.
        if (check == nullptr || check->getNumChannels() != channels ||
            check->getLengthInFrames() != framesWritten || check->getWarning().isNotEmpty())
            return diskFull(written);
        return juce::Result::ok();
    }

    if (flacWriter != nullptr)
    {
        auto finished = flacWriter->finish();
        flacWriter.reset();
        if (finished.failed())
            return diskFull(written);
    }
    // Deleting the framework's writer completes the header and closes the stream.
    writer.reset();
    // FLAC files arrive here as well, with writer already empty. The reader takes over the stream,
    // and the true has it deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> check(
        makeFormat(container)->createReaderFor(written.createInputStream().release(), true));
    if (check == nullptr || check->numChannels != (unsigned int)channels ||
        check->lengthInSamples != framesWritten)
        return diskFull(written);
    return juce::Result::ok();
}

juce::Result BFormatFileWriter::commit(bool replaceExisting)
{
    jassert(writer != nullptr || wavWriter != nullptr || flacWriter != nullptr || muxer != nullptr);

    // The container has to be complete and checked before the file is committed, so a damaged one
    // never replaces an existing target.
    auto result = finishContainer();
    if (result.wasOk())
        result = file.commit(replaceExisting);
    if (result.failed())
        discard();
    return result;
}

void BFormatFileWriter::discard()
{
    // The back ends go before the file they write to: deleting the framework's writer, for one,
    // still writes its header.
    writer.reset();
    wavWriter.reset();
    flacWriter.reset();
    muxer.reset();
    resampler.reset();
    stereoBed.reset();
    file.discard();
}

juce::Result BFormatFileWriter::openMovie()
{
    // Every refusal below passes through here, so a half-prepared movie leaves no muxer, resampler
    // or stereo reader behind.
    const auto failed = [this](const juce::String& message)
    {
        discard();
        return juce::Result::fail(message);
    };
    juce::String error;
    // Cleared so that boxes found for an earlier movie are not written into this one.
    spatialRequest = {};
    muxer = QuickTimeModule::createMuxer(error);
    if (muxer == nullptr)
        return failed(error);
    if (movie.video != juce::File())
    {
        if (const auto opened = muxer->openVideo(movie.video.getFullPathName().toStdString());
            !opened.empty())
            return failed(juce::String(opened));
        // FFmpeg writes no spherical-video boxes into QuickTime: the clip's own are carried across, or
        // the first version's added when asked for.
        if (muxer->videoIsSpherical())
        {
            if (movie.addSphericalVideo)
                return failed("the video " + quoted(movie.video) +
                              " already has spherical metadata (leave out --spherical)");
            // The standard boxes stand in when the clip's own cannot be read or when neither kind
            // is found.
            if (auto found = SpatialAudioTagger::sphericalBoxesOf(movie.video, spatialRequest.videoTrackBoxes,
                                                                  spatialRequest.videoEntryBoxes);
                found.failed() ||
                (spatialRequest.videoTrackBoxes.empty() && spatialRequest.videoEntryBoxes.empty()))
                spatialRequest.videoTrackBoxes = SpatialAudioBox::makeSphericalVideo();
        }
        else if (movie.addSphericalVideo)
        {
            spatialRequest.videoTrackBoxes = SpatialAudioBox::makeSphericalVideo();
        }
    }
    if (movie.headLockedStereo != juce::File())
    {
        stereoBed = WavFileReader::open(movie.headLockedStereo, error);
        const auto name = quoted(movie.headLockedStereo);
        if (stereoBed == nullptr)
            return failed(error);
        if (stereoBed->getNumChannels() != 2)
            return failed("the head-locked stereo " + name + " has " +
                          juce::String(stereoBed->getNumChannels()) + " channels, not 2");
        // The stereo must match the take's rate, not the movie's, because the two are joined
        // before the resampler.
        if (stereoBed->getSampleRate() != sampleRate)
            return failed("the head-locked stereo " + name + " is at " +
                          juce::String(stereoBed->getSampleRate()) + " Hz, the take at " +
                          juce::String(sampleRate) + " Hz");
        // A negative takeFrames means the length is not known, and the comparison is left out.
        if (movie.takeFrames >= 0 && stereoBed->getLengthInFrames() != movie.takeFrames)
            return failed("the head-locked stereo " + name + " is " +
                          juce::String(stereoBed->getLengthInFrames()) + " frames long, the take " +
                          juce::String(movie.takeFrames));
        // A four-channel take becomes a six-channel file.
        fileChannels = channels + 2;
        spatialRequest.headLockedStereo = true;
    }
    if (sampleRate != movieSampleRate)
    {
        // Made only after the stereo has been counted, as it needs the final number of channels.
        resampler = std::make_unique<SoxrResampler>(sampleRate, movieSampleRate, fileChannels);
        if (resampler->getError().isNotEmpty())
            return failed(resampler->getError());
    }
    QuickTimeMuxer::Audio audio;
    audio.sampleRate = (int)movieSampleRate;
    audio.channels = fileChannels;
    audio.bits = bitsOf(format);
    audio.isFloat = format == SampleFormat::float32;
    // The muxer opens the temporary file by its path, and is told the layout after resampling and
    // with the stereo included.
    if (const auto opened = muxer->open(file.getTemporaryFile().getFullPathName().toStdString(), audio);
        !opened.empty())
        return failed(juce::String(opened));
    return juce::Result::ok();
}

juce::Result BFormatFileWriter::finishMovie()
{
    const auto& written = file.getTemporaryFile();
    // The resampler still holds the end of the take; it has to go through writeFrames() while the
    // muxer can accept audio.
    if (resampler != nullptr)
        if (auto flushed = resampler->flush([this](const juce::AudioBuffer<double>& resampled, int n)
                                            { return writeFrames(resampled, 0, n); });
            flushed.failed())
            return flushed;
    const auto finished = muxer->finish();
    // Released before the tagger edits the same file in place.
    muxer.reset();
    if (!finished.empty())
        return juce::Result::fail(quoted(written) + ": " + juce::String(finished));
    // Tagging comes last because it changes a finished movie; its failure fails the whole commit.
    if (auto tagged = SpatialAudioTagger::tagInPlace(written, spatialRequest); tagged.failed())
        return juce::Result::fail(quoted(written) + ": " + tagged.getErrorMessage());
    return juce::Result::ok();
}

// Ask before commit(): finishing the movie releases the muxer, and from then on the answer is
// empty.
juce::String BFormatFileWriter::videoLengthWarning(double takeSeconds) const
{
    if (muxer == nullptr || !muxer->hasVideo())
        return {};
    const double videoSeconds = muxer->getVideoSeconds();
    // Half a second either way is accepted: a 10.4 s video with a 10 s take passes silently, a
    // 10.6 s one is reported.
    if (std::abs(videoSeconds - takeSeconds) <= 0.5)
        return {};
    return "the video is " + juce::String(videoSeconds, 2) + " s long and the take " +
           juce::String(takeSeconds, 2) + " s; the audio starts with the video's first frame";
}
} // namespace kalto
