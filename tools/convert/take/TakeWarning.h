#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalto
{
// One thing worth knowing about a converted take: its kind, the capsule it concerns, and the line
// printed for it. Every kind is listed once in kinds(), with the name the JSON report gives it and
// the line that explains it in the report's description.
struct TakeWarning
{
    enum class Kind
    {
        inputLength,
        ixml,
        metadataNotCarried,
        capsuleLevel,
        capsuleSilent,
        takeSilent,
        fullScale,
        outputClipped,
        videoLength
    };

    struct KindDescription
    {
        Kind kind;
        const char* jsonName;
        bool concernsCapsule; // set for the kinds that name a capsule, 1 to 4, in the report
        const char* meaning;
    };

    Kind kind;
    int capsule = -1;   // 0 to 3, or -1 when it concerns the whole take
    juce::String text;  // one line, without the program name
    juce::String brief; // a few words for the batch's closing table

    const char* jsonName() const { return describe(kind).jsonName; }

    // Every kind, in the order the report's description lists them.
    static const std::vector<KindDescription>& kinds();
    static const KindDescription& describe(Kind kind);
};
} // namespace kalto
