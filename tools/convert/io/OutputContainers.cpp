/*
 * Keeps one static table of container rows and answers lookups over it: by container, by file
 * extension, and as text for messages. Each lookup walks the rows in order, so a new row reaches
 * them all without further edits. Rows are handed out by reference to statics that last until the
 * program exits.
 */
#include "io/OutputContainers.h"

namespace kalto
{
const std::vector<OutputContainers::Description>& OutputContainers::all()
{
    static const std::vector<Description> table{
        {Container::wav, "WAV", "wav", {".wav", ".wave"}, true, true, std::nullopt},
        {Container::amb, "AMB", "amb", {".amb"}, true, true, OutputFormat::fuma},
        {Container::aiff, "AIFF", "aiff", {".aiff", ".aif"}, false, false, std::nullopt},
        {Container::flac, "FLAC", "flac", {".flac"}, false, false, std::nullopt},
        {Container::mov,
         "QuickTime",
         "mov",
         {".mov"},
         false,
         true,
         OutputFormat::ambix,
         "the spatial-audio box describes ambiX only"},
    };
    return table;
}

const OutputContainers::Description& OutputContainers::of(Container container)
{
    for (const auto& description : all())
        if (description.container == container)
            return description;
    // Unknown has no row: it takes nothing.
    static const Description unknown{Container::unknown, "", "", {}, false, false, std::nullopt};
    // Static too, so the reference stays valid after return, as a table row's does.
    return unknown;
}

Container OutputContainers::forFile(const juce::File& file)
{
    // The extension keeps its dot, as the table's entries do: "take.WAV" gives ".wav" and matches.
    // The table must stay lower case for this to work.
    const auto extension = file.getFileExtension().toLowerCase();
    for (const auto& description : all())
        for (const auto* candidate : description.extensions)
            if (extension == candidate)
                return description.container;
    return Container::unknown;
}

juce::String OutputContainers::extensionList()
{
    juce::StringArray extensions;
    for (const auto& description : all())
        for (const auto* extension : description.extensions)
            extensions.add(extension);
    // The last extension is left out of the join and added after "or", giving ".wav, .wave, .amb,
    // .aiff, .aif, .flac or .mov".
    return extensions.joinIntoString(", ", 0, extensions.size() - 1) + " or " +
           extensions[extensions.size() - 1];
}
} // namespace kalto
