#pragma once

#include <array>

namespace kalto
{
// Levels a tilted microphone: turns X, Y, Z (X front, Y left, Z up) from the microphone's own axes
// to the room's. The tilt is given as the microphone's pitch (positive: its front raised above the
// horizon) and then its roll about its own front axis (positive: its left side lowered), the
// usual yaw-pitch-roll order with yaw left to the rotation stage. W is not touched. Used by one
// thread at a time (its chain's); the angles change only between blocks.
class TiltCorrection
{
public:
    using Matrix = std::array<std::array<double, 3>, 3>;

    void setAngles(double pitchDegrees, double rollDegrees) noexcept;

    // False when both angles are zero: the stage is then skipped and passes X, Y, Z untouched.
    bool isActive() const noexcept { return active; }

    // The turn for a tilt: row r gives room axis r (X, Y, Z) from the microphone's X, Y, Z.
    static Matrix matrixFor(double pitchDegrees, double rollDegrees) noexcept;

    // In place; does nothing when inactive.
    void process(double* x, double* y, double* z, int numSamples) const noexcept;

private:
    Matrix matrix{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    bool active = false;
};
} // namespace kalto
