/*
 * Hosts the main window in a frame of fixed size. Construction leaves the frame empty;
 * buildMainWindow then creates the content and sets the size.
 */
#include "ZedUdurudavorAudioProcessorEditor.h"

#include "processor/ZedUdurudavorAudioProcessor.h"

ZedUdurudavorAudioProcessorEditor::ZedUdurudavorAudioProcessorEditor(ZedUdurudavorAudioProcessor& p)
    : AudioProcessorEditor(p), processorRef(p)
{
    setResizable(false, false);
}

ZedUdurudavorAudioProcessorEditor::~ZedUdurudavorAudioProcessorEditor() = default;

void ZedUdurudavorAudioProcessorEditor::buildMainWindow(
    std::shared_ptr<juce::AudioProcessorValueTreeState> tree)
{
    mainWindow = std::make_unique<MainWindow>(processorRef, std::move(tree), juce::String(), "MainWindow");
    addAndMakeVisible(*mainWindow);
    // Comes after the window is created, because the resize it triggers places the window only if
    // there is one.
    setSize(MainWindow::width, MainWindow::height);
}

// The main window covers the whole frame.
void ZedUdurudavorAudioProcessorEditor::paint(juce::Graphics&) {}

void ZedUdurudavorAudioProcessorEditor::resized()
{
    // A resize can arrive before buildMainWindow has run.
    if (mainWindow != nullptr)
        mainWindow->setBounds(0, 0, MainWindow::width, MainWindow::height);
}
