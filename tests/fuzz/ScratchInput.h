#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Files for the readers under test, which open paths: a folder of this process's own in memory
// (/dev/shm where there is one), removed when the process ends. One thread at a time.
class ScratchInput
{
public:
    // The file called name in the folder.
    static juce::File file(const juce::String& name);

    // Writes bytes to the file called name in the folder and returns it.
    static juce::File write(const juce::String& name, const void* data, std::size_t size);

    // A mono 48 kHz 24-bit WAV of frames frames of a ramp, as a recorder writes one capsule.
    static juce::MemoryBlock monoWav(int frames);
};
