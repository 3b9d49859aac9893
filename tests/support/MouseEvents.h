#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{
// A mouse event at a point in a component's own coordinates, as the framework would deliver it
// (there is no window on screen in the tests).
inline juce::MouseEvent mouseEventAt(juce::Component& target, juce::Point<int> local,
                                     juce::ModifierKeys mods = {}, int numberOfClicks = 1)
{
    const auto position = local.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                            now, position, now, numberOfClicks, false);
}

// A click on whichever component lies topmost at a point of a root component, as a user's click
// would land there. Returns the component that took it, or nullptr.
inline juce::Component* clickAt(juce::Component& root, juce::Point<int> point)
{
    auto* target = root.getComponentAt(point);
    if (target == nullptr)
        return nullptr;
    const auto local = target->getLocalPoint(&root, point);
    target->mouseDown(mouseEventAt(*target, local));
    target->mouseUp(mouseEventAt(*target, local));
    return target;
}
} // namespace testsupport
