#include "take/CapsuleFileSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace kalto
{
namespace
{
using SampleFormat = ConversionSettings::SampleFormat;

juce::String describe(const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

SampleFormat nativeFormatOf(bool isFloat, int bits)
{
    if (isFloat || bits > 24)
        return SampleFormat::float32;
    return bits > 16 ? SampleFormat::int24 : SampleFormat::int16;
}

// What a file that none of the readers took seems to be, from its first bytes.
juce::String whyUnreadable(const juce::File& file)
{
    juce::FileInputStream in(file);
    char magic[4] = {};
    if (in.openedOk() && in.read(magic, 4) == 4)
    {
        if (std::memcmp(magic, "FORM", 4) == 0)
            return "is an AIFF file that cannot be decoded (compressed or damaged)";
        if (std::memcmp(magic, "fLaC", 4) == 0)
            return "is a FLAC file that cannot be decoded (damaged?)";
    }
    return "is not a WAV, AIFF or FLAC file";
}

// The input whose value differs from the most common one among the inputs, and one that has the
// common value; nothing when they all agree.
template <typename Value> std::optional<std::pair<size_t, size_t>> oddOneOut(const std::vector<Value>& values)
{
    size_t common = 0, best = 0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto n = (size_t)std::count(values.begin(), values.end(), values[i]);
        if (n > best)
            best = n, common = i;
    }
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] != values[common])
            return std::make_pair(i, common);
    return std::nullopt;
}
} // namespace

juce::Result CapsuleFileSource::openInput(Input& input, juce::AudioFormatManager& formats)
{
    const auto& file = input.file;
    if (file.isDirectory())
        return juce::Result::fail("is a folder");
    if (!file.existsAsFile())
        return juce::Result::fail("does not exist");
    if (!file.hasReadAccess())
        return juce::Result::fail("cannot be read (permission denied)");

    if (WavFileReader::isRiffFile(file))
    {
        juce::String error;
        input.wav = WavFileReader::open(file, error);
        if (input.wav == nullptr)
            return juce::Result::fail(error);
        input.numChannels = input.wav->getNumChannels();
        input.sampleRate = input.wav->getSampleRate();
        input.frames = input.wav->getLengthInFrames();
        input.nativeFormat = nativeFormatOf(input.wav->isFloatingPoint(), input.wav->getBitsPerSample());
        return juce::Result::ok();
    }

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return juce::Result::fail("cannot be read");
    // The framework's AIFF reader asks for a few kilobytes at a time; a large buffer turns that
    // into one system call per quarter megabyte.
    input.other.reset(formats.createReaderFor(
        std::make_unique<juce::BufferedInputStream>(stream.release(), 1 << 18, true)));
    if (input.other == nullptr)
        return juce::Result::fail(whyUnreadable(file));
    if (input.other->sampleRate <= 0.0 || input.other->lengthInSamples < 0)
        return juce::Result::fail("has no valid sample rate or length");
    input.numChannels = (int)input.other->numChannels;
    input.sampleRate = input.other->sampleRate;
    input.frames = input.other->lengthInSamples;
    input.nativeFormat = nativeFormatOf(input.other->usesFloatingPointData, (int)input.other->bitsPerSample);
    return juce::Result::ok();
}

juce::String CapsuleFileSource::checkTheyAgree(const std::vector<Input>& inputs)
{
    std::vector<double> rates;
    std::vector<juce::int64> lengths;
    for (const auto& input : inputs)
    {
        rates.push_back(input.sampleRate);
        lengths.push_back(input.frames);
    }
    if (auto odd = oddOneOut(rates))
        return "input " + describe(inputs[odd->first].file) + " runs at " + juce::String(rates[odd->first]) +
               " Hz but " + describe(inputs[odd->second].file) + " at " + juce::String(rates[odd->second]) +
               " Hz";
    if (auto odd = oddOneOut(lengths))
        return "input " + describe(inputs[odd->first].file) + " has " + juce::String(lengths[odd->first]) +
               " frames but " + describe(inputs[odd->second].file) + " has " +
               juce::String(lengths[odd->second]);

    // Recorders stamp every file of a take with the same start; a different one is another take.
    std::vector<juce::uint64> starts;
    std::vector<const Input*> stamped;
    for (const auto& input : inputs)
        if (input.wav != nullptr && input.wav->getMetadata().hasBext)
        {
            starts.push_back(input.wav->getMetadata().timeReference);
            stamped.push_back(&input);
        }
    // A time reference as the time of day it stands for, hh:mm:ss.fff; the rates agree by now.
    const auto timeOfDay = [rate = inputs.front().sampleRate](juce::uint64 samples)
    {
        const auto ms = (juce::int64)std::llround((double)samples * 1000.0 / rate);
        return juce::String::formatted("%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                                       ms / 1000 % 60, ms % 1000);
    };
    if (auto odd = oddOneOut(starts))
        return "inputs " + describe(stamped[odd->second]->file) + " and " +
               describe(stamped[odd->first]->file) + " are from different takes: they start at " +
               timeOfDay(starts[odd->second]) + " and " + timeOfDay(starts[odd->first]);
    return {};
}

std::unique_ptr<CapsuleFileSource> CapsuleFileSource::open(const std::vector<juce::File>& files,
                                                           juce::String& error)
{
    if (files.size() != 1 && files.size() != 4)
    {
        error = "give one 4-channel file or four mono files, not " + juce::String((int)files.size());
        return nullptr;
    }

    std::unique_ptr<CapsuleFileSource> source(new CapsuleFileSource());
    source->formats.registerBasicFormats();

    const int expectedChannels = files.size() == 1 ? 4 : 1;
    for (const auto& file : files)
    {
        source->inputs.emplace_back();
        auto& input = source->inputs.back();
        input.file = file;
        if (auto opened = openInput(input, source->formats); opened.failed())
        {
            error = "input " + describe(file) + " " + opened.getErrorMessage();
            return nullptr;
        }
        if (input.numChannels != expectedChannels)
        {
            const int channels = input.numChannels;
            error = "input " + describe(file) + " has " + juce::String(channels) +
                    (channels == 1 ? " channel; " : " channels; ") +
                    (files.size() == 1 ? "a single input must hold the four capsules"
                                       : "each of four inputs must be mono");
            return nullptr;
        }
        if (input.wav != nullptr && input.wav->getWarning().isNotEmpty())
            source->warnings.add("input " + describe(file) + " " + input.wav->getWarning());
    }

    error = checkTheyAgree(source->inputs);
    if (error.isNotEmpty())
        return nullptr;

    const auto& first = source->inputs[0];
    // The formats are declared from coarsest to finest; the finest input decides.
    source->nativeFormat = first.nativeFormat;
    for (const auto& input : source->inputs)
        source->nativeFormat = std::max(source->nativeFormat, input.nativeFormat);
    source->sampleRate = first.sampleRate;
    source->lengthInFrames = first.frames;
    if (first.wav != nullptr)
        source->metadata = first.wav->getMetadata();
    source->raw.assign(4, {});
    return source;
}

juce::Result CapsuleFileSource::readNext(juce::AudioBuffer<double>& dest, int numFrames)
{
    jassert(dest.getNumChannels() >= 4 && numFrames <= dest.getNumSamples());

    const int available = (int)juce::jlimit<juce::int64>(0, numFrames, lengthInFrames - position);
    int channel = 0;
    for (auto& input : inputs)
    {
        const int numChannels = input.numChannels;
        auto failed = [&](const juce::String& why)
        {
            return juce::Result::fail("reading " + describe(input.file) + " failed at frame " +
                                      juce::String(position) + (why.isEmpty() ? "" : ": " + why));
        };

        if (available > 0 && input.wav != nullptr)
        {
            if (auto read = input.wav->read(dest.getArrayOfWritePointers() + channel, position, available);
                read.failed())
                return failed(read.getErrorMessage());
        }
        else if (available > 0)
        {
            int* pointers[4] = {};
            for (int c = 0; c < numChannels; ++c)
            {
                auto& buffer = raw[(size_t)(channel + c)];
                if ((int)buffer.size() < available)
                    buffer.resize((size_t)numFrames);
                pointers[c] = buffer.data();
            }
            if (!input.other->read(pointers, numChannels, position, available, false))
                return failed({});

            // Integer samples arrive left-justified in 32 bits; floating-point files deliver the
            // floats' bit patterns in the same buffer.
            for (int c = 0; c < numChannels; ++c)
            {
                const int* in = pointers[c];
                double* out = dest.getWritePointer(channel + c);
                if (input.other->usesFloatingPointData)
                {
                    for (int s = 0; s < available; ++s)
                    {
                        float f;
                        std::memcpy(&f, in + s, sizeof(f));
                        out[s] = (double)f;
                    }
                }
                else
                {
                    for (int s = 0; s < available; ++s)
                        out[s] = (double)in[s] * (1.0 / 2147483648.0);
                }
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            double* out = dest.getWritePointer(channel + c);
            std::fill(out + available, out + numFrames, 0.0);
        }
        channel += numChannels;
    }

    position += available;
    return juce::Result::ok();
}
} // namespace kalto
