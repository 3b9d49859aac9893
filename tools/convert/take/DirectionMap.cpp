/*
 * Sorts weighted vectors into a grid of directions and finds the strongest groups among them. Each
 * accepted vector adds its length, its length-weighted time and its components to one cell, and
 * its length to the map's total. The search for groups reads the cells without changing them, so
 * it can be repeated as more vectors arrive. Cell centres decide only which cells belong together;
 * reported directions come from the stored component sums.
 */
#include "take/DirectionMap.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace kalto
{
DirectionMap::DirectionMap() : cells((size_t)(azimuthCells * elevationCells)) {}

void DirectionMap::directionOf(double x, double y, double z, double& azimuthDegrees, double& elevationDegrees)
{
    azimuthDegrees = juce::radiansToDegrees(std::atan2(y, x));
    elevationDegrees = juce::radiansToDegrees(std::atan2(z, std::hypot(x, y)));
}

std::array<double, 3> DirectionMap::centreOf(int row, int column)
{
    const double azimuth = juce::degreesToRadians(180.0 - (column + 0.5) * cellDegrees);
    const double elevation = juce::degreesToRadians(90.0 - (row + 0.5) * cellDegrees);
    return {std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
            std::sin(elevation)};
}

double DirectionMap::angleBetween(double az1, double el1, double az2, double el2)
{
    const auto unit = [](double az, double el)
    {
        const double a = juce::degreesToRadians(az), e = juce::degreesToRadians(el);
        return std::array<double, 3>{std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
    };
    const auto u = unit(az1, el1), v = unit(az2, el2);
    // Rounding can push the dot product of two equal directions just past 1, where acos gives NaN.
    const double dot = juce::jlimit(-1.0, 1.0, u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
    return juce::radiansToDegrees(std::acos(dot));
}

void DirectionMap::add(double x, double y, double z, double seconds)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // The negated comparison also turns away NaN, which fails every ordering test. A single NaN or
    // infinite length would spoil the total for good.
    if (!(length > 0.0) || !std::isfinite(length))
        return;
    double azimuth = 0.0, elevation = 0.0;
    directionOf(x, y, z, azimuth, elevation);
    // Both axes count down from their maximum, so (1, 0, 0) falls in column 180 / 5 = 36 and row
    // 90 / 5 = 18. An azimuth of exactly -180 gives column 72 and an elevation of -90 gives row
    // 36, which the limits bring back to 71 and 35.
    const int column = juce::jlimit(0, azimuthCells - 1, (int)std::floor((180.0 - azimuth) / cellDegrees));
    const int row = juce::jlimit(0, elevationCells - 1, (int)std::floor((90.0 - elevation) / cellDegrees));
    auto& cell = cells[(size_t)index(row, column)];
    cell.energy += length;
    cell.seconds += length * seconds;
    cell.sum[0] += x;
    cell.sum[1] += y;
    cell.sum[2] += z;
    total += length;
}

std::vector<DirectionMap::Direction> DirectionMap::dominant(int maxCount, double minimumShare) const
{
    std::vector<Direction> found;
    if (!(total > 0.0))
        return found;

    const int numCells = azimuthCells * elevationCells;
    std::vector<std::array<double, 3>> centres((size_t)numCells);
    for (int row = 0; row < elevationCells; ++row)
        for (int column = 0; column < azimuthCells; ++column)
            centres[(size_t)index(row, column)] = centreOf(row, column);
    // Unit vectors lie within 25 degrees of each other when their dot product is at least cos 25,
    // about 0.906, which spares an acos for each pair.
    const double groupCosine = std::cos(juce::degreesToRadians(groupDegrees));
    const auto near = [&](int a, int b)
    {
        const auto &u = centres[(size_t)a], &v = centres[(size_t)b];
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2] >= groupCosine;
    };

    std::vector<bool> taken((size_t)numCells, false);
    while ((int)found.size() < maxCount)
    {
        // The group's centre is the cell with the most energy around it, so that a source spread over
        // a few cells is found where it is, not in whichever of its cells happens to be heaviest.
        int best = -1;
        double bestEnergy = 0.0;
        for (int c = 0; c < numCells; ++c)
        {
            if (taken[(size_t)c] || cells[(size_t)c].energy <= 0.0)
                continue;
            double around = 0.0;
            for (int d = 0; d < numCells; ++d)
                if (!taken[(size_t)d] && cells[(size_t)d].energy > 0.0 && near(c, d))
                    around += cells[(size_t)d].energy;
            if (around > bestEnergy)
                bestEnergy = around, best = c;
        }
        // best stays -1 when no untaken cell holds energy. Taken cells no longer count, so later
        // groups can only be lighter and the search may end at the first one below the share.
        if (best < 0 || bestEnergy < minimumShare * total)
            break;

        std::array<double, 3> sum{};
        double seconds = 0.0;
        for (int d = 0; d < numCells; ++d)
            if (!taken[(size_t)d] && near(best, d))
            {
                taken[(size_t)d] = true;
                seconds += cells[(size_t)d].seconds;
                for (size_t i = 0; i < 3; ++i)
                    sum[i] += cells[(size_t)d].sum[i];
            }
        Direction direction;
        directionOf(sum[0], sum[1], sum[2], direction.azimuthDegrees, direction.elevationDegrees);
        direction.share = bestEnergy / total;
        // bestEnergy covers the same cells as these sums, since empty cells add nothing. Energies
        // of 6 at 1 s and 2 at 5 s give (6 + 10) / 8 = 2 s.
        direction.seconds = seconds / bestEnergy;
        found.push_back(direction);
    }
    return found;
}
} // namespace kalto
