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

juce::Result CapsuleFileSource::openInput(Input& input)
{
    const auto& file = input.file;
    if (file.isDirectory())
        return juce::Result::fail("is a folder");
    if (!file.existsAsFile())
        return juce::Result::fail("does not exist");
    if (!file.hasReadAccess())
        return juce::Result::fail("cannot be read (permission denied)");

    juce::String error;
    auto describeWith = [&](const auto& reader)
    {
        if (reader == nullptr)
            return juce::Result::fail(error);
        input.numChannels = reader->getNumChannels();
        input.sampleRate = reader->getSampleRate();
        input.frames = reader->getLengthInFrames();
        input.nativeFormat = nativeFormatOf(reader->isFloatingPoint(), reader->getBitsPerSample());
        return juce::Result::ok();
    };
    if (WavFileReader::isRiffFile(file))
        return describeWith(input.wav = WavFileReader::open(file, error));
    return describeWith(input.other = SndFileReader::open(file, error));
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

    const int expectedChannels = files.size() == 1 ? 4 : 1;
    for (const auto& file : files)
    {
        source->inputs.emplace_back();
        auto& input = source->inputs.back();
        input.file = file;
        if (auto opened = openInput(input); opened.failed())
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

        if (available > 0)
        {
            double* const* channels = dest.getArrayOfWritePointers() + channel;
            const auto read = input.wav != nullptr ? input.wav->read(channels, position, available)
                                                   : input.other->read(channels, position, available);
            if (read.failed())
                return failed(read.getErrorMessage());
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
