#pragma once

#include "core/HeadRelatedSet.h"
#include "io/HeadRelatedSetCache.h"

#include <array>
#include <memory>
#include <vector>

namespace kalto
{
// Head-related impulse responses from a SOFA file (AES69), read by libmysofa: resampled to the
// take's rate and loudness-normalised as libmysofa does, with the measurement directions in
// Cartesian form and any stored delays put into the responses.
class SofaReader
{
public:
    // The set Debian's libmysofa installs: KEMAR with normal pinnae, measured by Bill Gardner and
    // Keith Martin at the MIT Media Lab.
    static juce::File defaultFile();

    // nullptr with a one-line reason in error (which does not name the file) when the file cannot
    // be read or holds no usable two-ear set.
    // libmysofa's HDF5 parser can loop without end on some damaged files, and nothing stops it from
    // outside: it runs on a thread of its own, and a file it has not opened within limitSeconds is
    // refused. That thread is then left to finish or to end with the process.
    // With `near` given, only the measurements nearest those directions (unit vectors) are kept,
    // and the one libmysofa refers the set's level to: a dense set is then resampled only where a
    // decoder that picks the nearest measurement would look, which takes a fraction of the time and
    // gives it the same responses. Such a set is looked up in `cache` first, by the file's
    // contents, and stored there once read.
    static constexpr double defaultLimitSeconds = 30.0;
    static std::shared_ptr<const HeadRelatedSet> read(const juce::File& file, double sampleRate,
                                                      juce::String& error,
                                                      double limitSeconds = defaultLimitSeconds,
                                                      const std::vector<std::array<double, 3>>& near = {},
                                                      const HeadRelatedSetCache* cache = nullptr);

    // What a set read with `near` from a file of this checksum depends on, as a cache's key.
    static juce::String cacheKey(const juce::String& checksum, double sampleRate,
                                 const std::vector<std::array<double, 3>>& near);
};
} // namespace kalto
