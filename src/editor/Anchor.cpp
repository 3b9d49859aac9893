/*
 * Holds one coordinate and hands each new value straight to the registered listeners within the
 * same call, so a chain of followers is up to date when it returns. Anchors that follow each other
 * must not form a loop, since nothing here ends one.
 */
#include "Anchor.h"

#include <algorithm>

Anchor::Anchor(AnchorListener* ownerToUse) : owner(ownerToUse) {}

void Anchor::publish(int newValue)
{
    value = newValue;
    notifyListeners();
}

void Anchor::anchorValueChanged(int v, Anchor*)
{
    value = v + offset;
    notifyListeners();
    if (owner != nullptr)
        owner->anchorValueChanged(value, this);
}

void Anchor::addListener(AnchorListener* listener)
{
    // Null and already registered listeners are ignored, so nobody is told twice.
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void Anchor::removeListener(AnchorListener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void Anchor::notifyListeners()
{
    // Copied so that a listener may remove itself while being told.
    const auto toTell = listeners;
    for (auto* listener : toTell)
        listener->anchorValueChanged(value, this);
}
