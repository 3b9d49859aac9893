#pragma once

#include "core/OutputFormats.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace kalto
{
// The file types the converter writes.
enum class Container
{
    unknown,
    wav,
    amb, // WAV with the ambisonic B-format sub-format, FuMa only
    aiff,
    flac,
    mov // QuickTime with the spatial-audio box, for 360 video
};

// What each output container is, described once: how it is named and typed, whether it keeps the
// recorder's metadata and float samples, and which conventions it holds. A new container is a new row
// and its writer.
class OutputContainers
{
public:
    struct Description
    {
        Container container;
        const char* name;                    // in messages: "FLAC"
        const char* word;                    // as typed after --type: "flac"
        std::vector<const char*> extensions; // lower case, the one batch outputs get first
        bool carriesMetadata;                // bext and iXML
        bool holdsFloats;
        // The one convention the container holds, which is then also its default; nullopt when it
        // holds them all.
        std::optional<OutputFormat> onlyFormat;
        // Why it holds that one only, for the refusal of any other; nullptr when obvious.
        const char* onlyFormatReason = nullptr;
    };

    // Container::unknown gets a row that holds nothing.
    static const Description& of(Container container);

    // Every container, in the order options list them.
    static const std::vector<Description>& all();

    // The container named by a file's extension, in any letter case.
    static Container forFile(const juce::File& file);

    // Every extension, for messages: ".wav, .wave, .amb, ... or .flac".
    static juce::String extensionList();
};
} // namespace kalto
