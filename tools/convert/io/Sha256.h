#pragma once

#include <juce_core/juce_core.h>

namespace kalto
{
// The SHA-256 digest (FIPS 180-4) of some bytes, as 64 lower-case hex digits, so a report can name
// the exact file a render used in the form sha256sum prints.
class Sha256
{
public:
    static juce::String of(const void* data, size_t size);
};
} // namespace kalto
