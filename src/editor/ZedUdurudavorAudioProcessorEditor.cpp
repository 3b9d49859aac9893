#include "ZedUdurudavorAudioProcessorEditor.h"

#include "processor/ZedUdurudavorAudioProcessor.h"

ZedUdurudavorAudioProcessorEditor::ZedUdurudavorAudioProcessorEditor(ZedUdurudavorAudioProcessor& p)
    : AudioProcessorEditor(p), processorRef(p)
{
}

ZedUdurudavorAudioProcessorEditor::~ZedUdurudavorAudioProcessorEditor() = default;

void ZedUdurudavorAudioProcessorEditor::buildMainWindow(std::shared_ptr<juce::AudioProcessorValueTreeState>)
{
    setSize(800, 480);
}

void ZedUdurudavorAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xfff3f3f3));
}

void ZedUdurudavorAudioProcessorEditor::resized() {}
