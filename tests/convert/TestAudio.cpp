/*
 * Makes, stores and reloads multichannel audio held as doubles, one vector per channel. Noise is
 * quantised to the target sample format as it is made, so writing it and reading it back should
 * give equal values and tests can compare exactly. Both write and read pass samples through 32-bit
 * ints, the framework's exchange format, which hold either full-scale integers or the raw bits of
 * floats.
 */
#include "TestAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

TestAudio TestAudio::noise(int numChannels, int numFrames, double rate, int fileBits, double level,
                           juce::uint32 seed)
{
    TestAudio audio;
    audio.sampleRate = rate;
    juce::Random random((juce::int64)seed);
    // The distance between neighbouring integer sample values: 16 bits give 2^-15, 24 bits give
    // 2^-23. Zero marks the float format, where narrowing to float does the rounding instead.
    const double step = fileBits == 32 ? 0.0 : std::ldexp(1.0, 1 - fileBits);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        std::vector<double> samples((size_t)numFrames);
        for (auto& s : samples)
        {
            const double v = level * (2.0 * random.nextDouble() - 1.0);
            s = step > 0.0 ? std::round(v / step) * step : (double)(float)v;
        }
        audio.channels.push_back(std::move(samples));
    }
    return audio;
}

void TestAudio::write(const juce::File& file, int fileBits) const
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension(file.getFileExtension());
    jassert(format != nullptr);

    // FileOutputStream opens an existing file at its end, so an old file left here would get the
    // new audio appended to it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), sampleRate, (unsigned int)channels.size(), fileBits, {}, 0));
    jassert(writer != nullptr);
    // Once created, the writer owns the stream and deletes it, so the unique_ptr has to let go or
    // the stream would be deleted twice.
    stream.release();

    std::vector<std::vector<int>> packed(channels.size(), std::vector<int>((size_t)frames()));
    std::vector<const int*> pointers;
    for (size_t ch = 0; ch < channels.size(); ++ch)
    {
        for (size_t s = 0; s < (size_t)frames(); ++s)
        {
            if (fileBits == 32)
            {
                const float f = (float)channels[ch][s];
                std::memcpy(&packed[ch][s], &f, sizeof(f));
            }
            else
            {
                // Integer samples are scaled to the full 32-bit range whatever fileBits is, and
                // the writer keeps the top bits: 0.25 becomes 536870912, which a 16-bit file
                // stores as 8192.
                packed[ch][s] = (int)std::lrint(channels[ch][s] * 2147483648.0);
            }
        }
        pointers.push_back(packed[ch].data());
    }
    // The writer takes a null-terminated list of channel pointers.
    pointers.push_back(nullptr);
    writer->write(pointers.data(), frames());
}

TestAudio TestAudio::read(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    TestAudio audio;
    // An unreadable file gives an empty result, with no channels, bits 0 and frames() 0, rather
    // than an error.
    if (reader == nullptr)
        return audio;

    audio.sampleRate = reader->sampleRate;
    audio.bits = (int)reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    const int n = (int)reader->lengthInSamples;
    std::vector<std::vector<int>> raw(reader->numChannels, std::vector<int>((size_t)n));
    std::vector<int*> pointers;
    for (auto& r : raw)
        pointers.push_back(r.data());
    reader->read(pointers.data(), (int)reader->numChannels, 0, n, false);

    for (auto& r : raw)
    {
        std::vector<double> samples((size_t)n);
        for (size_t s = 0; s < (size_t)n; ++s)
        {
            if (audio.isFloat)
            {
                float f;
                std::memcpy(&f, &r[s], sizeof(f));
                samples[s] = (double)f;
            }
            else
            {
                samples[s] = (double)r[s] / 2147483648.0;
            }
        }
        audio.channels.push_back(std::move(samples));
    }
    return audio;
}

TestAudio TestAudio::channel(int index) const
{
    TestAudio mono;
    mono.sampleRate = sampleRate;
    mono.channels.push_back(channels[(size_t)index]);
    return mono;
}
