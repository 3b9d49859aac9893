/*
 * Prepares a conversion job for each requested rotation and checks that the job reports the
 * nearest whole degree, with both ends of the -180 to 180 range kept.
 */
#include "take/ConversionJob.h"

#include <gtest/gtest.h>

namespace kalto
{
TEST(ConversionSettings, RotationIsSnappedByTheParameterToWholeDegrees)
{
    // EXPECT_EQ takes -0 and 0 as equal, so -0.4 may snap to either.
    const std::pair<double, float> cases[] = {{10.4, 10.0f},   {10.6, 11.0f},   {-0.4, 0.0f},
                                              {-89.7, -90.0f}, {179.6, 180.0f}, {-180.0, -180.0f},
                                              {180.0, 180.0f}};
    for (const auto& [requested, applied] : cases)
    {
        ConversionSettings settings;
        settings.chain.rotationDegrees = (float)requested;
        ConversionJob job(settings);
        job.prepare(48000.0);
        EXPECT_EQ(job.getAppliedRotation(), applied) << requested;
    }
}
} // namespace kalto
