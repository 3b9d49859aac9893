#pragma once

#include "MainWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class ZedUdurudavorAudioProcessor;

// The plug-in's window: a fixed 800 x 480 frame around the main window.
class ZedUdurudavorAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    // message thread
    explicit ZedUdurudavorAudioProcessorEditor(ZedUdurudavorAudioProcessor& processor);
    ~ZedUdurudavorAudioProcessorEditor() override;

    // message thread: builds the main window and sets the fixed size.
    void buildMainWindow(std::shared_ptr<juce::AudioProcessorValueTreeState> parameterTree);

    void paint(juce::Graphics& g) override;
    void resized() override;

    MainWindow* getMainWindow() noexcept { return mainWindow.get(); }

private:
    ZedUdurudavorAudioProcessor& processorRef;
    std::unique_ptr<MainWindow> mainWindow;
};
