// Renders the plug-in's editor without a display, as the host would show it, to a PNG file. A
// short test signal runs through the processor first, so the meters show levels, peaks and holds.
//
// Usage: kalto_render_editor OUTPUT.png [--about]
//   --about   shows the about box over the window

#include "editor/ZedUdurudavorAudioProcessorEditor.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
// Four sines of different pitch and level on the capsules: louder by 4 dB for the first 0.3 s,
// so that the hold markers stand above the peaks, then 0.4 s at the final level.
void playTestSignal(ZedUdurudavorAudioProcessor& processor)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const float levelsDb[] = {-7.0f, -10.0f, -19.0f, -13.0f};
    const double frequencies[] = {440.0, 550.0, 660.0, 770.0};

    juce::AudioBuffer<float> block(4, blockSize);
    juce::MidiBuffer midi;
    long long sample = 0;
    for (int n = 0; n < (int)(0.7 * sampleRate) / blockSize; ++n)
    {
        const float boostDb = (double)sample < 0.3 * sampleRate ? 4.0f : 0.0f;
        for (int ch = 0; ch < 4; ++ch)
        {
            const float amplitude = juce::Decibels::decibelsToGain(levelsDb[ch] + boostDb);
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (double)(sample + i) / sampleRate;
                block.setSample(
                    ch, i,
                    amplitude * (float)std::sin(juce::MathConstants<double>::twoPi * frequencies[ch] * t));
            }
        }
        processor.processBlock(block, midi);
        sample += blockSize;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: kalto_render_editor OUTPUT.png [--about]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    int status = 0;
    {
        ZedUdurudavorAudioProcessor processor(ZedUdurudavorAudioProcessor::Analytics::disabled);
        processor.prepareToPlay(48000.0, 512);
        std::unique_ptr<ZedUdurudavorAudioProcessorEditor> editor(
            dynamic_cast<ZedUdurudavorAudioProcessorEditor*>(processor.createEditor()));

        // The editor's meters run while it is open; one tick of its timer draws them.
        playTestSignal(processor);
        editor->getMainWindow()->timerCallback();

        if (argc > 2 && juce::String(argv[2]) == "--about")
            editor->getMainWindow()->getAboutBox().setVisible(true);

        const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
        output.getParentDirectory().createDirectory();
        output.deleteFile();

        juce::FileOutputStream stream(output);
        juce::PNGImageFormat png;
        if (!stream.openedOk() || !png.writeImageToStream(image, stream))
        {
            std::cerr << "could not write " << output.getFullPathName() << "\n";
            status = 1;
        }
    }
    return status;
}
