#pragma once

#include "io/QuickTimeMuxer.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kalto
{
// Finds and loads the module that holds the QuickTime muxer: beside the command, or in
// ../lib/kalto-convert/ from it as installed. Loaded once, on first use, and kept.
class QuickTimeModule
{
public:
    static constexpr const char* fileName = "libkalto-quicktime.so";

    // A new muxer, or nullptr with the reason in error.
    static std::unique_ptr<QuickTimeMuxer> createMuxer(juce::String& error);
};
} // namespace kalto
