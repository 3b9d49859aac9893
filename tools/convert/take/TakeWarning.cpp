/*
 * Keeps the texts for the warning kinds in one table and finds a kind's row in it; jsonName() in
 * the header goes through the same search, so a row's name is set only here.
 */
#include "take/TakeWarning.h"

namespace kalto
{
const std::vector<TakeWarning::KindDescription>& TakeWarning::kinds()
{
    // Built on the first call and kept until the program exits, so the references both functions
    // return stay valid.
    static const std::vector<KindDescription> table{
        {Kind::inputLength, "input_length", false,
         "an input's length was taken from the file rather than its header (cut short, or size fields "
         "wrapped or unset)"},
        {Kind::ixml, "ixml", false, "the input's iXML is not valid XML and was not carried"},
        {Kind::metadataNotCarried, "metadata_not_carried", false,
         "the input's bext and iXML could not go into an output type without them (AIFF, FLAC)"},
        {Kind::capsuleLevel, "capsule_level", true,
         "a capsule's RMS lies more than 10 dB below or above the median of the other three"},
        {Kind::capsuleSilent, "capsule_silent", true, "a capsule is silent while the others are not"},
        {Kind::takeSilent, "take_silent", false, "all four capsules are silent"},
        {Kind::fullScale, "full_scale", true, "a capsule has samples at full scale"},
        {Kind::outputClipped, "output_clipped", false,
         "integer output samples went past full scale and were clipped"},
        {Kind::videoLength, "video_length", false,
         "the video given with --video and the take differ in length by more than half a second"},
    };
    return table;
}

const TakeWarning::KindDescription& TakeWarning::describe(Kind kind)
{
    // Matches on the kind field, not on position, so the rows need not follow the enum's order.
    for (const auto& description : kinds())
        if (description.kind == kind)
            return description;
    jassertfalse; // every kind has a row
    // With assertions compiled out, a kind without a row gets the first one, and jsonName() then
    // gives "input_length".
    return kinds().front();
}
} // namespace kalto
