#include "SofaSetCheck.h"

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
    if (set == nullptr)
    {
        if (error.isEmpty())
            return "refused without a reason";
        if (error.containsAnyOf("\r\n"))
            return "a reason of more than one line: " + error;
        return {};
    }
    if (set->measurements.empty() || set->length <= 0)
        return "a set with no measurements or no length";
    for (const auto& m : set->measurements)
    {
        const double norm = m.direction[0] * m.direction[0] + m.direction[1] * m.direction[1] +
                            m.direction[2] * m.direction[2];
        if (!(std::abs(norm - 1.0) < 1e-6))
            return "a direction that is not a unit vector";
        if ((int)m.left.size() != set->length || (int)m.right.size() != set->length)
            return "a response of another length than the set's";
        for (size_t n = 0; n < m.left.size(); ++n)
            if (!std::isfinite(m.left[n]) || !std::isfinite(m.right[n]))
                return "a response sample that is not a number";
    }

    const kalto::BinauralDecoder decoder(*set);
    for (int ch = 0; ch < 4; ++ch)
        for (int ear = 0; ear < 2; ++ear)
            for (const double tap : decoder.filter(ch, ear))
                if (!std::isfinite(tap))
                    return "a designed filter tap that is not a number";
    return {};
}
