#pragma once

#include "MainWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class ZedUdurudavorAudioProcessor;

// The plug-in's window: a fixed 800 x 480 frame around the main window.
//
// Everything in the editor runs on the message thread; a note marks each place where another
// thread comes in (parameter changes reaching GuiComponent, the meters the processor updates).
class ZedUdurudavorAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZedUdurudavorAudioProcessorEditor(ZedUdurudavorAudioProcessor& processor);
    ~ZedUdurudavorAudioProcessorEditor() override;

    // Builds the main window and sets the fixed size.
    void buildMainWindow(std::shared_ptr<juce::AudioProcessorValueTreeState> parameterTree);

    void paint(juce::Graphics& g) override;
    void resized() override;

    MainWindow* getMainWindow() noexcept { return mainWindow.get(); }

private:
    ZedUdurudavorAudioProcessor& processorRef;
    std::unique_ptr<MainWindow> mainWindow;
};
