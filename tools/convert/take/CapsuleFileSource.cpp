/*
 * Opens the audio files of a take, checks that they fit together, and hands out the four capsule
 * signals as one continuous stream of doubles. open goes through the layout's parts in order:
 * openPart opens the files, compares them with one another and notes in which input and channel
 * each capsule lies, and open then places the part behind the ones before it. readNext uses that
 * map and each part's start and length to fetch a block, which may run across parts. The read
 * position only moves forward, so a source serves one pass through the take.
 */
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

// Integer samples of more than 24 bits go to float32 along with floating-point ones. A 20-bit file
// gives int24, a 16-bit one int16.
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
    // The strict comparison below lets the first of equally common values win: 48000, 48000,
    // 44100, 44100 gives common 0 and the answer {2, 0}. An empty list skips both loops and counts
    // as agreement, which checkTheyAgree needs when no file has a bext start.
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

// Expects input.file to be set and leaves the open reader in either wav or other. The failure text
// has no subject, since openPart puts the file in front of it.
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
    // The reader is opened while the argument is evaluated, so error is already filled in when the
    // lambda looks at it.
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
    // The assignment yields the member itself, so input owns the reader while its figures are
    // read.
    if (WavFileReader::isRiffFile(file))
        return describeWith(input.wav = WavFileReader::open(file, error));
    return describeWith(input.other = SndFileReader::open(file, error));
}

// Needs at least one input and returns an empty string when all agree. Rates are compared first
// because the message about starts turns samples into time with a single rate.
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
    // Runs parallel to starts: files without bext are left out, so an index into starts is not an
    // index into inputs.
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
        // At 48000 Hz a reference of 172800000 samples is 3600000 ms, shown as 01:00:00.000.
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

// Returns the reason a part cannot be used, or an empty string. Without channels in the layout the
// files must be one of four channels or four mono ones; with them the files may be of any number
// and width, and channels are counted from 1 through all files in order.
juce::String CapsuleFileSource::openPart(const TakeLayout::Part& layout, Part& part)
{
    const auto& files = layout.files;
    if (!layout.channels && files.size() != 1 && files.size() != 4)
        return "give one 4-channel file or four mono files, not " + juce::String((int)files.size());
    // Only a layout that gives channels gets here with no files; the front() calls further down
    // depend on this check.
    if (files.empty())
        return "a take part names no file";

    const int expectedChannels = files.size() == 1 ? 4 : 1;
    int totalChannels = 0;
    for (const auto& file : files)
    {
        part.inputs.emplace_back();
        // The next emplace_back may move the inputs, so the reference is taken anew for each file.
        auto& input = part.inputs.back();
        input.file = file;
        if (auto opened = openInput(input); opened.failed())
            return "input " + describe(file) + " " + opened.getErrorMessage();
        if (!layout.channels && input.numChannels != expectedChannels)
        {
            const int channels = input.numChannels;
            return "input " + describe(file) + " has " + juce::String(channels) +
                   (channels == 1 ? " channel; " : " channels; ") +
                   (files.size() == 1 ? "a single input must hold the four capsules"
                                      : "each of four inputs must be mono");
        }
        if (input.wav != nullptr && input.wav->getWarning().isNotEmpty())
            warnings.add("input " + describe(file) + " " + input.wav->getWarning());
        totalChannels += input.numChannels;
    }

    if (auto disagreement = checkTheyAgree(part.inputs); disagreement.isNotEmpty())
        return disagreement;

    const auto channels = layout.channels.value_or(TakeLayout::Channels{1, 2, 3, 4});
    for (size_t capsule = 0; capsule < 4; ++capsule)
    {
        const int wanted = channels[capsule];
        const auto named =
            files.size() == 1 ? "input " + describe(files.front()) : juce::String("the inputs");
        if (wanted < 1 || wanted > totalChannels)
            return "capsule " + juce::String((int)capsule + 1) + " is channel " + juce::String(wanted) +
                   " but " + named + (files.size() == 1 ? " has " : " have ") + juce::String(totalChannels) +
                   " channels";
        // readNext has one pointer per channel, so a channel named twice would fill only the later
        // of the two capsules.
        if (std::count(channels.begin(), channels.end(), wanted) > 1)
            return "channel " + juce::String(wanted) + " is given for two capsules";
        // first counts the channels of the inputs already passed. With two stereo files, channel 3
        // fails 3 <= 0 + 2, then meets 3 <= 2 + 2 and becomes input 1, channel 3 - 2 - 1 = 0. The
        // range check above makes sure that some input matches.
        int first = 0;
        for (size_t i = 0; i < part.inputs.size(); first += part.inputs[i++].numChannels)
            if (wanted <= first + part.inputs[i].numChannels)
            {
                part.capsules[capsule] = {i, wanted - first - 1};
                break;
            }
    }
    // The lengths have been found equal, so the first input's stands for the part.
    part.frames = part.inputs.front().frames;
    return {};
}

std::unique_ptr<CapsuleFileSource> CapsuleFileSource::open(const TakeLayout& take, juce::String& error)
{
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<CapsuleFileSource> source(new CapsuleFileSource());
    if (take.parts.empty())
    {
        error = "a take names no file";
        return nullptr;
    }

    for (const auto& layout : take.parts)
    {
        source->parts.emplace_back();
        auto& part = source->parts.back();
        error = source->openPart(layout, part);
        if (error.isNotEmpty())
            return nullptr;

        // Rates already agree within each part, so comparing one input per part with the take's
        // first is enough.
        const auto& first = source->parts.front().inputs.front();
        const auto& input = part.inputs.front();
        if (input.sampleRate != first.sampleRate)
        {
            error = "input " + describe(input.file) + " runs at " + juce::String(input.sampleRate) +
                    " Hz but " + describe(first.file) + " at " + juce::String(first.sampleRate) + " Hz";
            return nullptr;
        }
        // Parts lie end to end: parts of 1000 and 500 frames start at 0 and 1000 and make a take
        // of 1500.
        part.start = source->lengthInFrames;
        source->lengthInFrames += part.frames;
        // The formats are declared from coarsest to finest; the finest input decides.
        if (source->parts.size() == 1)
            source->nativeFormat = input.nativeFormat;
        // The first input has replaced the int24 default by now; otherwise a take of 16-bit files
        // would come out as int24.
        for (const auto& each : part.inputs)
            source->nativeFormat = std::max(source->nativeFormat, each.nativeFormat);
    }

    const auto& first = source->parts.front().inputs.front();
    source->sampleRate = first.sampleRate;
    // With an AIFF or FLAC file in first place the metadata keeps its defaults.
    if (first.wav != nullptr)
        source->metadata = first.wav->getMetadata();
    return source;
}

// Looks at the first part only. Two stereo files give four entries, each file twice; the list
// shrinks to one entry only when all four capsules share a file.
std::vector<juce::File> CapsuleFileSource::getCapsuleFiles() const
{
    const auto& part = parts.front();
    std::vector<juce::File> files;
    for (const auto& [input, channel] : part.capsules)
        files.push_back(part.inputs[input].file);
    if (std::all_of(files.begin(), files.end(), [&files](const auto& f) { return f == files.front(); }))
        files.resize(1);
    return files;
}

juce::Result CapsuleFileSource::readNext(juce::AudioBuffer<double>& dest, int numFrames)
{
    jassert(dest.getNumChannels() >= 4 && numFrames <= dest.getNumSamples());

    // With 1000 frames in the take and position at 900, a request for 256 finds 100 available; the
    // other 156 are zeroed at the end. Once the take is used up this is 0 and the whole block is
    // silence.
    const int available = (int)juce::jlimit<juce::int64>(0, numFrames, lengthInFrames - position);
    for (int done = 0; done < available;)
    {
        // The first part that ends beyond position holds the next frame. A part without frames
        // never matches and is passed over.
        const auto part = std::find_if(parts.begin(), parts.end(),
                                       [this](const Part& p) { return position < p.start + p.frames; });
        jassert(part != parts.end());
        // Stops at the end of the part. If it has 100 frames left of 256 wanted, this round reads
        // 100 and the next reads 156 from the following part, written from done = 100 on.
        const int n = (int)std::min<juce::int64>(available - done, part->start + part->frames - position);
        const auto from = position - part->start;

        for (size_t i = 0; i < part->inputs.size(); ++i)
        {
            auto& input = part->inputs[i];
            const auto carriesCapsule = [i](const auto& capsule) { return capsule.first == i; };
            // A file that carries no capsule was opened and checked with the others but need not
            // be read.
            if (std::none_of(part->capsules.begin(), part->capsules.end(), carriesCapsule))
                continue;
            // Capsules are read straight into dest; the other channels into scratch, then dropped.
            const auto channels = (size_t)input.numChannels;
            // Resizing may move the buffer, so it comes before the pointers into it are set. Each
            // channel gets room for numFrames, which n never exceeds.
            if (scratch.size() < channels * (size_t)numFrames)
                scratch.resize(channels * (size_t)numFrames);
            channelPointers.resize(channels);
            for (size_t c = 0; c < channels; ++c)
                channelPointers[c] = scratch.data() + c * (size_t)numFrames;
            for (int capsule = 0; capsule < 4; ++capsule)
                if (part->capsules[(size_t)capsule].first == i)
                    channelPointers[(size_t)part->capsules[(size_t)capsule].second] =
                        dest.getWritePointer(capsule) + done;

            const auto read = input.wav != nullptr ? input.wav->read(channelPointers.data(), from, n)
                                                   : input.other->read(channelPointers.data(), from, n);
            // position still stands at the start of the stretch that failed, though stretches read
            // earlier in this call have moved it on.
            if (read.failed())
                return juce::Result::fail(
                    "reading " + describe(input.file) + " failed at frame " + juce::String(from) +
                    (read.getErrorMessage().isEmpty() ? "" : ": " + read.getErrorMessage()));
        }
        position += n;
        done += n;
    }

    // Clears what the take could not fill, so that dest does not keep samples of an earlier block.
    for (int capsule = 0; capsule < 4; ++capsule)
    {
        double* out = dest.getWritePointer(capsule);
        std::fill(out + available, out + numFrames, 0.0);
    }
    return juce::Result::ok();
}
} // namespace kalto
