#include "TiltCorrection.h"

#include <cmath>

namespace kalto
{
TiltCorrection::Matrix TiltCorrection::matrixFor(double pitchDegrees, double rollDegrees,
                                                 double yawDegrees) noexcept
{
    const double toRadians = 3.141592653589793 / 180.0;
    const double cp = std::cos(pitchDegrees * toRadians), sp = std::sin(pitchDegrees * toRadians);
    const double cr = std::cos(rollDegrees * toRadians), sr = std::sin(rollDegrees * toRadians);

    // The microphone's axes in the room are Pitch * Roll applied to its own: the roll turns about the
    // microphone's front axis (Y towards -Z for a lowered left side), the pitch then turns about the
    // room's left axis (X towards +Z for a raised front). Their product, written out:
    const Matrix level{{{cp, sp * sr, -sp * cr}, {0.0, cr, sr}, {sp, -cp * sr, cp * cr}}};
    if (yawDegrees == 0.0)
        return level;

    // Yaw * Level * Yaw^T, with Yaw turning X towards Y.
    const double cy = std::cos(yawDegrees * toRadians), sy = std::sin(yawDegrees * toRadians);
    const Matrix yaw{{{cy, -sy, 0.0}, {sy, cy, 0.0}, {0.0, 0.0, 1.0}}};
    Matrix turned{}, result{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                turned[r][c] += yaw[r][k] * level[k][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                result[r][c] += turned[r][k] * yaw[c][k];
    return result;
}

void TiltCorrection::setAngles(double pitchDegrees, double rollDegrees, double yawDegrees) noexcept
{
    active = pitchDegrees != 0.0 || rollDegrees != 0.0;
    matrix = matrixFor(pitchDegrees, rollDegrees, yawDegrees);
}

void TiltCorrection::process(double* x, double* y, double* z, int numSamples) const noexcept
{
    if (!active)
        return;
    const auto& m = matrix;
    for (int i = 0; i < numSamples; ++i)
    {
        const double mx = x[i], my = y[i], mz = z[i];
        x[i] = m[0][0] * mx + m[0][1] * my + m[0][2] * mz;
        y[i] = m[1][0] * mx + m[1][1] * my + m[1][2] * mz;
        z[i] = m[2][0] * mx + m[2][1] * my + m[2][2] * mz;
    }
}
} // namespace kalto
