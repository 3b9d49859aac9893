#include "TiltCorrection.h"

#include <cmath>

namespace kalto
{
TiltCorrection::Matrix TiltCorrection::matrixFor(double pitchDegrees, double rollDegrees) noexcept
{
    const double toRadians = 3.141592653589793 / 180.0;
    const double cp = std::cos(pitchDegrees * toRadians), sp = std::sin(pitchDegrees * toRadians);
    const double cr = std::cos(rollDegrees * toRadians), sr = std::sin(rollDegrees * toRadians);

    // The microphone's axes in the room are Pitch * Roll applied to its own: the roll turns about the
    // microphone's front axis (Y towards -Z for a lowered left side), the pitch then turns about the
    // room's left axis (X towards +Z for a raised front). Their product, written out:
    return {{{cp, sp * sr, -sp * cr}, {0.0, cr, sr}, {sp, -cp * sr, cp * cr}}};
}

void TiltCorrection::setAngles(double pitchDegrees, double rollDegrees) noexcept
{
    active = pitchDegrees != 0.0 || rollDegrees != 0.0;
    matrix = matrixFor(pitchDegrees, rollDegrees);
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
