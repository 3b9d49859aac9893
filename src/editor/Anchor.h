#pragma once

#include "AnchorListener.h"

#include <vector>

// One edge or centre line of a component, as a coordinate in the component's parent. Components
// publish their anchors whenever they move or change size; an anchor that follows another takes the
// other's coordinate plus its own offset and passes it on.
class Anchor : public AnchorListener
{
public:
    // owner: the component whose edge this is; not owned.
    explicit Anchor(AnchorListener* owner);

    // Sets the coordinate directly (no offset) and tells the listeners, not the owner.
    void publish(int newValue);

    // Follows another anchor: takes v + offset, tells the listeners, then the owner.
    void anchorValueChanged(int v, Anchor* source) override;

    void addListener(AnchorListener* listener);
    void removeListener(AnchorListener* listener);

    int getValue() const noexcept { return value; }
    void setOffset(int newOffset) noexcept { offset = newOffset; }

private:
    void notifyListeners();

    AnchorListener* owner;
    std::vector<AnchorListener*> listeners;
    int value = 0;
    int offset = 0;
};
