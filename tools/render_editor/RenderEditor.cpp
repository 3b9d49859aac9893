// Renders the plug-in's editor without a display, as the host would show it, to a PNG file.
//
// Usage: kalto_render_editor OUTPUT.png [--about]
//   --about   shows the about box over the window

#include "editor/ZedUdurudavorAudioProcessorEditor.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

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
        std::unique_ptr<ZedUdurudavorAudioProcessorEditor> editor(
            dynamic_cast<ZedUdurudavorAudioProcessorEditor*>(processor.createEditor()));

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
