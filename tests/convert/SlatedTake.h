#pragma once

#include "TestAudio.h"

#include <array>

// A unit vector towards a direction (x front, y left, z up).
std::array<double, 3> unitVector(double azimuthDegrees, double elevationDegrees);

// A take slated as the README asks, on four ideal cardioid capsules: noise bursts from the front
// (0.2 to 1.7 s) and from the left (2.2 to 3.7 s) as plane waves, then faint noise of its own on each
// capsule up to 8 s. File channel i carries capsule order[i] (0 to 3), so a wrong order can be made.
TestAudio slatedTake(const std::array<int, 4>& order);
