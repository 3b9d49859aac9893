#pragma once

#include <array>
#include <vector>

namespace kalto
{
// Directional energy over the sphere, in cells of 5 by 5 degrees of azimuth and elevation: each
// short frame of a take adds its intensity vector to the cell it points at. The dominant directions
// are the heaviest groups of neighbouring cells, each reported by the direction of its summed
// intensity, which is as exact as the vectors are, whatever the cells' size.
class DirectionMap
{
public:
    static constexpr int cellDegrees = 5;
    static constexpr int azimuthCells = 360 / cellDegrees;   // from +180 (behind, turning left) down
    static constexpr int elevationCells = 180 / cellDegrees; // from +90 (up) down

    // Cells within this angle of a group's heaviest cell belong to the group.
    static constexpr double groupDegrees = 25.0;

    struct Direction
    {
        double azimuthDegrees = 0.0;   // from the front towards the left, -180 to 180
        double elevationDegrees = 0.0; // upwards
        double share = 0.0;            // of the map's energy, 0 to 1
        double seconds = 0.0;          // when it was heard: the energy-weighted mean time
    };

    DirectionMap();

    // An intensity vector (x front, y left, z up) heard at a time; its length is its weight.
    void add(double x, double y, double z, double seconds);

    double getTotal() const noexcept { return total; }
    // The energy in a cell: row 0 is the top, column 0 is azimuth +180.
    double getCell(int row, int column) const noexcept { return cells[index(row, column)].energy; }

    // Up to maxCount groups, heaviest first, each holding at least minimumShare of the energy.
    std::vector<Direction> dominant(int maxCount, double minimumShare = 0.05) const;

    // The direction of a vector, in degrees.
    static void directionOf(double x, double y, double z, double& azimuthDegrees, double& elevationDegrees);
    // The centre of a cell as a unit vector.
    static std::array<double, 3> centreOf(int row, int column);
    // The angle between two directions, in degrees.
    static double angleBetween(double azimuth1, double elevation1, double azimuth2, double elevation2);

private:
    struct Cell
    {
        double energy = 0.0, seconds = 0.0; // seconds: the sum of time by energy
        std::array<double, 3> sum{};
    };

    static int index(int row, int column) noexcept { return row * azimuthCells + column; }

    std::vector<Cell> cells;
    double total = 0.0;
};
} // namespace kalto
