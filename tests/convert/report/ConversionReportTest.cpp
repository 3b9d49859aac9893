#include "report/ConversionReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kalto
{
// The report names what the settings and the take hold in the words the options take: the mount,
// the rotation as it was asked for, the convention's channels and each warning's kind.
TEST(ConversionReport, NamesSettingsChannelsAndWarningsAsTheOptionsAndTablesDo)
{
    ConversionSettings settings;
    settings.outputFormat = OutputFormat::uhj;
    settings.chain.orientation = ConversionSettings::Orientation::upsideDown;
    settings.chain.rotationDegrees = 10.4f;

    TakeRecord take;
    take.inputs = {juce::File("/takes/t1.wav")};
    take.output = juce::File("/takes/t1-uhj.wav");
    take.outcome = TakeRecord::Outcome::converted;
    take.sampleRate = 48000.0;
    take.frames = 480;
    take.warnings.push_back({TakeWarning::Kind::fullScale, 1, "capsule 2 ...", "capsule 2 full scale"});
    take.warnings.push_back(
        {TakeWarning::Kind::outputClipped, -1, "3 samples clipped ...", "output clipped"});

    ConversionReport report(settings, false);
    report.add(take);
    const auto json = nlohmann::json::parse(report.toJson());

    EXPECT_EQ(json["settings"]["format"], "UHJ");
    EXPECT_EQ(json["settings"]["orientation"], "upsidedown");
    EXPECT_EQ(json["settings"]["rotation_degrees"], 10.4);
    const auto& reported = json["takes"][0];
    ASSERT_EQ(reported["outputs"].size(), 2u);
    EXPECT_EQ(reported["outputs"][0]["channel"], "L");
    EXPECT_EQ(reported["outputs"][1]["channel"], "R");
    ASSERT_EQ(reported["warnings"].size(), 2u);
    EXPECT_EQ(reported["warnings"][0]["kind"], "full_scale");
    EXPECT_EQ(reported["warnings"][0]["capsule"], 2);
    EXPECT_EQ(reported["warnings"][1]["kind"], "output_clipped");
    EXPECT_TRUE(reported["warnings"][1]["capsule"].is_null());
}
} // namespace kalto
