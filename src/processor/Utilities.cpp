/*
 * Builds list parameters whose real value is the index of a choice, and on/off parameters as a
 * list of two. Both public functions go through one helper, which supplies the text conversions
 * and hands the finished parameter to the tree.
 */
#include "Utilities.h"
#include "UnsnappedTextParameter.h"

#include <cmath>

namespace juce
{
namespace
{
void addListParameter(AudioProcessorValueTreeState& tree, const String& id, const String& name,
                      const StringArray& choices, int defaultIndex, bool isOnOff)
{
    // Both lambdas hold their own copy of the choices, because the parameter keeps calling them
    // after this function has returned.
    auto valueToText = [choices](float value) -> String
    {
        // Halves go to the even neighbour, as the default rounding mode does.
        const auto index = static_cast<long>(std::nearbyint(value));
        if (index < 0 || index >= static_cast<long>(choices.size()))
            return {};
        return choices[static_cast<int>(index)];
    };

    auto textToValue = [choices](const String& text) -> float
    {
        // The match is exact, including letter case, and the first of two equal choices wins;
        // unknown text falls through to index 0.
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i] == text)
                return static_cast<float>(i);
        return 0.0f;
    };

    // Five choices give a range of 0 to 4 in steps of 1, hence five host steps.
    tree.createAndAddParameter(std::make_unique<kalto::UnsnappedTextParameter>(
        id, name, String(), NormalisableRange<float>(0.0f, static_cast<float>(choices.size() - 1), 1.0f),
        static_cast<float>(defaultIndex), std::move(valueToText), std::move(textToValue), true, isOnOff));
}
} // namespace

void Utilities::createAndAddListParameter(AudioProcessorValueTreeState& tree, const String& id,
                                          const String& name, const StringArray& choices, int defaultIndex)
{
    addListParameter(tree, id, name, choices, defaultIndex, false);
}

void Utilities::createAndAddOnOffParameter(AudioProcessorValueTreeState& tree, const String& id,
                                           const String& name, bool defaultOn)
{
    // The same list of two, marked as a switch for hosts that show switches differently.
    addListParameter(tree, id, name, {"off", "on"}, defaultOn ? 1 : 0, true);
}
} // namespace juce
