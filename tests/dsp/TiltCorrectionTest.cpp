#include "dsp/TiltCorrection.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
using Vector = std::array<double, 3>;

Vector turn(const kalto::TiltCorrection::Matrix& m, const Vector& v)
{
    Vector out{};
    for (size_t r = 0; r < 3; ++r)
        out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}
} // namespace

// The stated signs: the matrix takes each of the microphone's own axes to where it points in the room
// (X front, Y left, Z up) when the microphone is tilted by the given pitch and roll.
TEST(TiltCorrection, MicrophoneAxesLandWhereTheTiltPutsThem)
{
    const double s30 = 0.5, c30 = std::sqrt(3.0) / 2.0;
    struct Case
    {
        double pitch, roll;
        Vector micAxis, roomDirection;
        const char* what;
    };
    const Case cases[] = {
        {30.0, 0.0, {1, 0, 0}, {c30, 0, s30}, "positive pitch raises the front"},
        {30.0, 0.0, {0, 0, 1}, {-s30, 0, c30}, "positive pitch tips the top backwards"},
        {-30.0, 0.0, {1, 0, 0}, {c30, 0, -s30}, "negative pitch lowers the front"},
        {0.0, 30.0, {0, 1, 0}, {0, c30, -s30}, "positive roll lowers the left side"},
        {0.0, 30.0, {0, 0, 1}, {0, s30, c30}, "positive roll leans the top to the left"},
        {0.0, -30.0, {0, 1, 0}, {0, c30, s30}, "negative roll raises the left side"},
        // The roll turns about the microphone's own (raised) front axis: the front stays raised.
        {30.0, 90.0, {1, 0, 0}, {c30, 0, s30}, "roll keeps the pitched front axis"},
        {30.0, 90.0, {0, 1, 0}, {s30, 0, -c30}, "a quarter roll of a pitched microphone"},
        {90.0, 0.0, {1, 0, 0}, {0, 0, 1}, "pitch 90 points the front straight up"},
        {0.0, 180.0, {0, 0, 1}, {0, 0, -1}, "roll 180 turns the microphone upside down"},
    };
    for (const auto& c : cases)
    {
        const auto room = turn(kalto::TiltCorrection::matrixFor(c.pitch, c.roll), c.micAxis);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(room[i], c.roomDirection[i], 1e-12) << c.what << ", component " << i;
    }
}

TEST(TiltCorrection, LevelOrientationIsSkippedAndATiltIsARotation)
{
    kalto::TiltCorrection tilt;
    tilt.setAngles(0.0, 0.0);
    EXPECT_FALSE(tilt.isActive());
    double x[] = {0.1, -0.7}, y[] = {0.3, 1e-300}, z[] = {-0.9, 0.5};
    tilt.process(x, y, z, 2);
    EXPECT_EQ(x[1], -0.7);
    EXPECT_EQ(y[1], 1e-300);

    tilt.setAngles(-12.5, 170.0);
    ASSERT_TRUE(tilt.isActive());
    tilt.process(x, y, z, 2);
    // A rotation keeps every vector's length.
    EXPECT_NEAR(x[0] * x[0] + y[0] * y[0] + z[0] * z[0], 0.01 + 0.09 + 0.81, 1e-15);
    EXPECT_NEAR(x[1] * x[1] + y[1] * y[1] + z[1] * z[1], 0.49 + 0.25, 1e-15);
}
