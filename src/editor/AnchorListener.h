#pragma once

class Anchor;

// Told when an anchor that it follows takes a new coordinate.
class AnchorListener
{
public:
    virtual ~AnchorListener() = default;

    virtual void anchorValueChanged(int value, Anchor* source) = 0;
};
