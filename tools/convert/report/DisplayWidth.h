#pragma once

#include <juce_core/juce_core.h>

namespace kalto
{
// How many terminal columns text takes: wide characters (CJK, most emoji) take two, combining marks
// and other zero-width characters none, as the terminal's character tables say. Counting code
// points instead misaligns table columns after a name with such characters in it.
class DisplayWidth
{
public:
    static int of(const juce::String& text);

    // text followed by spaces up to width columns (nothing added when it is as wide already).
    static juce::String padded(const juce::String& text, int width);
};
} // namespace kalto
