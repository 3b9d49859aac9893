// The report tells a take's capsule order from its slate: a take with a voice in front of the
// microphone and then at its left, on four ideal cardioid capsules, reported by the built command.
// In the right order the slate shows within 5 degrees of the front and of the left; the mistakes a
// user makes with a recorder's tracks show as the README names them: the capsules in reverse order
// turn the slate to behind (and the left to the right), the first two swapped keep the front (both
// front capsules hear a source straight ahead alike) but send the left straight down.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "SlatedTake.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <iostream>

namespace
{
double angleBetween(const nlohmann::json& direction, double azimuth, double elevation)
{
    const auto a =
        unitVector(direction["azimuth_degrees"].get<double>(), direction["elevation_degrees"].get<double>());
    const auto b = unitVector(azimuth, elevation);
    return std::acos(std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0)) * 180.0 / M_PI;
}

struct OrderCase
{
    const char* name;
    std::array<int, 4> order;
    // Where the front and the left burst should show, and how near.
    double frontAzimuth, frontElevation, leftAzimuth, leftElevation, within;
};

class ConverterSlate : public testing::TestWithParam<OrderCase>
{
};

TEST_P(ConverterSlate, ReportShowsTheSlateWhereTheCapsuleOrderPutsIt)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    slatedTake(c.order).write(folder.file("take.wav"), 32);
    const auto run = ConverterRun::run({folder.file("take.wav").getFullPathName().toStdString(), "-o",
                                        folder.file("out.wav").getFullPathName().toStdString(), "--report",
                                        folder.file("take.json").getFullPathName().toStdString()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto report = nlohmann::json::parse(folder.file("take.json").loadFileAsString().toStdString());
    const auto& directions = report["takes"][0]["directions"];
    const auto& slate = directions["slate"]["dominant"];
    ASSERT_EQ(slate.size(), 2u) << directions.dump();
    for (const auto& d : slate)
        std::cout << c.name << ": slate at azimuth " << d["azimuth_degrees"] << ", elevation "
                  << d["elevation_degrees"] << ", share " << d["share"] << ", heard around " << d["seconds"]
                  << " s\n";

    // In the order heard: the front burst first.
    EXPECT_LT(angleBetween(slate[0], c.frontAzimuth, c.frontElevation), c.within) << slate.dump();
    EXPECT_LT(angleBetween(slate[1], c.leftAzimuth, c.leftElevation), c.within) << slate.dump();
    EXPECT_NEAR(slate[0]["seconds"].get<double>(), 0.95, 0.2);
    EXPECT_NEAR(slate[0]["share"].get<double>(), 0.5, 0.1);

    // Over the whole take the two bursts are its dominant directions too.
    ASSERT_GE(directions["dominant"].size(), 2u);
    EXPECT_GT(directions["dominant"][0]["share"].get<double>() +
                  directions["dominant"][1]["share"].get<double>(),
              0.8);
}

INSTANTIATE_TEST_SUITE_P(CapsuleOrders, ConverterSlate,
                         testing::Values(OrderCase{"RightOrder", {0, 1, 2, 3}, 0.0, 0.0, 90.0, 0.0, 5.0},
                                         // Half a turn about the vertical: front to back, left to right.
                                         OrderCase{"Reversed", {3, 2, 1, 0}, 180.0, 0.0, -90.0, 0.0, 5.0},
                                         OrderCase{
                                             "FirstTwoSwapped", {1, 0, 2, 3}, 0.0, 0.0, 0.0, -90.0, 5.0}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
