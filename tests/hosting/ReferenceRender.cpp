// Renders every hosting case through the processor linked in directly and writes the output to the
// file named on the command line; the hosting tests compare the loaded plug-ins against it.

#include "RenderCases.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Renders one case in the sample type of its precision and appends the output to out as doubles.
// Each case gets a fresh processor, so no filter state or unfinished fade leaks from one case into
// the next.
template <typename Sample> void renderCase(const kalto::render::Case& c, juce::OutputStream& out)
{
    using namespace kalto::render;

    ZedUdurudavorAudioProcessor processor(ZedUdurudavorAudioProcessor::Analytics::disabled);
    // Set before prepareToPlay() so that the processor already knows its precision when it
    // prepares.
    processor.setProcessingPrecision(c.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                       : juce::AudioProcessor::singlePrecision);
    processor.prepareToPlay(sampleRate, c.maximumBlockSize);

    juce::AudioBuffer<Sample> audio(numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto samples = input(ch);
        for (int i = 0; i < numSamples; ++i)
            audio.setSample(ch, i, (Sample)samples[(std::size_t)i]);
    }

    const auto& parameters = processor.getParameters();
    juce::MidiBuffer midi;
    run(
        c, [&](int index, float value) { parameters[index]->setValueNotifyingHost(value); },
        [&](int start, int length)
        {
            // A view into audio, not a copy: the processor overwrites the input in place, and
            // audio holds the whole output once run() returns.
            juce::AudioBuffer<Sample> block(audio.getArrayOfWritePointers(), numChannels, start, length);
            processor.processBlock(block, midi);
        });

    // Four channels of 32768 samples at 8 bytes each make 1048576 bytes per case.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            out.writeDouble((double)audio.getSample(ch, i));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output file>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    // FileOutputStream appends to an existing file, so an old render would otherwise stay in front
    // of the new header.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    const auto& cases = kalto::render::cases();
    // The header is three 32-bit integers, 12 bytes in all, and the first case starts right after
    // it.
    out.writeInt((int)kalto::render::referenceMagic);
    out.writeInt((int)cases.size());
    out.writeInt(kalto::render::numSamples);
    for (const auto& c : cases)
    {
        if (c.doublePrecision)
            renderCase<double>(c, out);
        else
            renderCase<float>(c, out);
    }
    // Flushed before the status is read, so that an error in writing the last buffered bytes still
    // turns into exit code 1.
    out.flush();
    return out.getStatus().wasOk() ? 0 : 1;
}
