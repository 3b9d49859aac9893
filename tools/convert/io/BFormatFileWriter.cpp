#include "io/BFormatFileWriter.h"

#include "io/SampleKernels.h"
#include "io/WavFileReader.h"

#include <cstring>

namespace kalto
{
namespace
{
using SampleFormat = ConversionSettings::SampleFormat;

constexpr auto quoted = &OutputTarget::quoted;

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

juce::Result diskFull(const juce::File& file)
{
    return juce::Result::fail("writing " + quoted(file) + " failed (disk full?)");
}
} // namespace

BFormatFileWriter::~BFormatFileWriter()
{
    discard();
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
    clippedSamples = 0;

    if (auto known = OutputTarget::checkContainer(target); known.failed())
        return known;
    if (auto created = file.create(target); created.failed())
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
        auto opened = wavWriter->open(file.getDescriptor(), wavFormat,
                                      metadata.hasBext ? metadata.makeBextChunk() : "", metadata.ixml);
        if (opened.failed())
        {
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
    if (container != Container::flac && totalFrames > 0)
        file.reserve(totalFrames * channels * (bitsOf(format) / 8));
}

juce::Result BFormatFileWriter::write(const juce::AudioBuffer<double>& block, int start, int numFrames)
{
    jassert((writer != nullptr || wavWriter != nullptr || flacWriter != nullptr) &&
            block.getNumChannels() >= channels);
    if (numFrames <= 0)
        return juce::Result::ok();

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
                    std::memcpy(&out[(size_t)s], &f, sizeof(f));
                }
            }
            else
            {
                clippedSamples += SampleKernels::quantise(quantiser, in, out.data(), frames);
            }
        }

        const int* channelData[5] = {};
        for (int ch = 0; ch < channels; ++ch)
            channelData[ch] = packed[(size_t)ch].data();
        if (wavWriter != nullptr)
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

    framesWritten += numFrames;
    file.written((juce::int64)numFrames * channels * (bitsOf(format) / 8));
    return juce::Result::ok();
}

juce::Result BFormatFileWriter::finishContainer()
{
    const auto& written = file.getTemporaryFile();
    if (wavWriter != nullptr)
    {
        auto finished = wavWriter->finish();
        wavWriter.reset();
        if (finished.failed())
            return juce::Result::fail(quoted(written) + ": " + finished.getErrorMessage());

        // A short write (a full disk while the header went out) shows as a length that is not ours.
        juce::String error;
        auto check = WavFileReader::open(written, error);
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
    std::unique_ptr<juce::AudioFormatReader> check(
        makeFormat(container)->createReaderFor(written.createInputStream().release(), true));
    if (check == nullptr || check->numChannels != (unsigned int)channels ||
        check->lengthInSamples != framesWritten)
        return diskFull(written);
    return juce::Result::ok();
}

juce::Result BFormatFileWriter::commit(bool replaceExisting)
{
    jassert(writer != nullptr || wavWriter != nullptr || flacWriter != nullptr);

    auto result = finishContainer();
    if (result.wasOk())
        result = file.commit(replaceExisting);
    if (result.failed())
        discard();
    return result;
}

void BFormatFileWriter::discard()
{
    writer.reset();
    wavWriter.reset();
    flacWriter.reset();
    file.discard();
}
} // namespace kalto
