#pragma once

#include <juce_core/juce_core.h>

// A program written elsewhere that checks what the converter wrote (ffmpeg, chromium): found on
// PATH, run to the end, its output kept. Tests skip when it is not installed.
struct ExternalTool
{
    // The program's path, or an empty file when no folder on PATH holds it.
    static juce::File find(const juce::String& name);

    struct Result
    {
        int exitCode = -1;
        juce::String output; // stdout and stderr together
    };

    // Runs command and waits up to timeoutMs for it to end.
    static Result run(const juce::StringArray& command, int timeoutMs = 120000);
};
