#pragma once

#include "core/ConversionSettings.h"
#include "io/OutputContainers.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kalto
{
// What an output file may be: its container, named by the extension, the sample formats that
// container holds, and the checks a target must pass before any work is done for it.
class OutputTarget
{
public:
    using Container = kalto::Container;

    // The container named by the target's extension, in any letter case.
    static Container containerFor(const juce::File& target);

    // The sample format to write: the requested one, or with fromInput the input's, falling back to
    // 24-bit for containers that cannot hold floats. Fails when the container cannot hold it.
    static juce::Result resolveSampleFormat(Container container, ConversionSettings::SampleFormat requested,
                                            ConversionSettings::SampleFormat inputFormat,
                                            ConversionSettings::SampleFormat& resolved);

    // Refuses targets that cannot or must not be written: a folder, a missing folder, an unknown
    // extension, one of the inputs, or an existing file when replacing was not asked for.
    static juce::Result checkTarget(const juce::File& target, const std::vector<juce::File>& inputs,
                                    bool replaceExisting);

    // Fails for a target whose extension names no container.
    static juce::Result checkContainer(const juce::File& target);

    // The failure for a target that exists and must not be replaced.
    static juce::Result refuseExisting(const juce::File& target);

    // Bits a sample of an output format takes: 16, 24 or 32.
    static int bitsOf(ConversionSettings::SampleFormat format) noexcept;

    // Whether the container keeps bext and iXML metadata.
    static bool carriesMetadata(Container container) noexcept;

    // A file's full path in quotes, as messages name files.
    static juce::String quoted(const juce::File& file);
};
} // namespace kalto
