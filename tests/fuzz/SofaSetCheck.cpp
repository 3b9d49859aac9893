/*
 * Writes the input to a scratch file, reads it as a set, and carries on into the filter design
 * only if the set keeps its invariants. A bad filter is therefore reported only for a set that
 * passed them.
 */
#include "SofaSetCheck.h"

#include "HeadRelatedSetInvariants.h"
#include "ScratchInput.h"

#include "core/BinauralDecoder.h"
#include "io/SofaReader.h"

#include <cmath>

juce::String SofaSetCheck::run(const void* data, std::size_t size)
{
    juce::String error;
    // As the converter reads a set: only the measurements its decoder listens through.
    const auto set = kalto::SofaReader::read(ScratchInput::write("set.sofa", data, size), 48000.0, error, 3.0,
                                             kalto::BinauralDecoder::loudspeakerDirections());
    // A refusal is acceptable, but its reason must be present and free of line breaks.
    if (set == nullptr)
    {
        if (error.isEmpty())
            return "refused without a reason";
        if (error.containsAnyOf("\r\n"))
            return "a reason of more than one line: " + error;
        return {};
    }
    if (auto violated = HeadRelatedSetInvariants::check(*set); violated.isNotEmpty())
        return violated;

    const kalto::BinauralDecoder decoder(*set);
    // Covers each pairing of the four channels with the two ears.
    for (int ch = 0; ch < 4; ++ch)
        for (int ear = 0; ear < 2; ++ear)
            for (const double tap : decoder.filter(ch, ear))
                if (!std::isfinite(tap))
                    return "a designed filter tap that is not a number";
    return {};
}
