#pragma once

#include <juce_core/juce_core.h>

// A fresh folder for one test's files, removed with everything in it when the test ends.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
    const juce::File& get() const noexcept { return folder; }

    // Names of everything in the folder, hidden files included, sorted.
    juce::StringArray names() const;

private:
    juce::File folder;
};
