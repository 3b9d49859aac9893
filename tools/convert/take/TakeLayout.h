#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

namespace kalto
{
// Where a take's four capsules are on disk. A take is one part, or several when the recorder split
// a long take into files that follow on sample for sample; each part is a list of files whose
// channels, counted from 1 across the files in their order, hold the capsules.
struct TakeLayout
{
    // The channel of each capsule, in capsule order, counted from 1 across the part's files.
    using Channels = std::array<int, 4>;

    struct Part
    {
        std::vector<juce::File> files;
        // None: the files hold exactly the four capsules in order, as one 4-channel file or four
        // mono files (what a user lists on the command line).
        std::optional<Channels> channels;
    };

    juce::String name; // the output is named after it
    std::vector<Part> parts;

    // Every file of the take, part after part, in the order given.
    std::vector<juce::File> files() const
    {
        std::vector<juce::File> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.files.begin(), part.files.end());
        return all;
    }

    // One part made of these files, named after the first.
    static TakeLayout of(const std::vector<juce::File>& files,
                         std::optional<Channels> channels = std::nullopt)
    {
        TakeLayout take;
        take.name = files.empty() ? juce::String() : files.front().getFileNameWithoutExtension();
        take.parts.push_back({files, channels});
        return take;
    }
};
} // namespace kalto
