#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// What must hold after a processor restores any bytes at all as its saved state: every parameter
// in its range and on its step, finite audio, a well-formed saved blob, and a save that another
// instance restores to the same settings and saves again unchanged. Shared by the fuzzer and the
// corpus replay test.
struct StateRestoreCheck
{
    // message thread: restores the bytes into a fresh processor and returns the first violation
    // found, or an empty string.
    static juce::String run(const void* data, std::size_t size);
};
