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

// Figures carry the digits they mean, not the 16 or 17 a double prints with: dB to a hundredth,
// levels to six significant digits, audio durations to the microsecond, wall-clock times to the
// millisecond; a silent channel's dB is null.
TEST(ConversionReport, RoundsEachFigureToTheDigitsItMeans)
{
    ConversionSettings settings;
    settings.chain.pitchDegrees = 8.123456789;

    TakeRecord take;
    take.inputs = {juce::File("/takes/t1.wav")};
    take.outcome = TakeRecord::Outcome::converted;
    take.sampleRate = 44100.0;
    take.frames = 480;
    take.seconds = 0.0123456;
    juce::AudioBuffer<double> audio(4, 480);
    audio.clear();
    for (int s = 0; s < 480; ++s)
        audio.setSample(0, s, 0.123456789);
    take.capsules.add(audio, 0, 480);
    take.outputs.add(audio, 0, 480);

    ConversionReport report(settings, false);
    report.add(take);
    report.setTotalSeconds(1.23456789);
    const auto json = nlohmann::json::parse(report.toJson());
    const auto& reported = json["takes"][0];
    const auto& capsule = reported["capsules"][0];

    const std::pair<nlohmann::json, nlohmann::json> cases[] = {
        {capsule["rms"], 0.123457},
        {capsule["peak"], 0.123457},
        {capsule["rms_dbfs"], -18.17},
        {capsule["dc_offset"], 0.123},
        {capsule["full_scale_samples"], 0},
        {reported["outputs"][0]["peak_dbfs"], -18.17},
        {reported["duration_seconds"], 0.010884},
        {reported["timing"]["seconds"], 0.012},
        {reported["timing"]["real_time_factor"], 0.9},
        {json["summary"]["seconds"], 1.235},
        {json["settings"]["pitch_degrees"], 8.12346},
    };
    for (const auto& [shown, expected] : cases)
        EXPECT_EQ(shown, expected);
    EXPECT_TRUE(reported["capsules"][1]["rms_dbfs"].is_null());

    // Printed as short as the rounding: no binary noise in the text itself.
    EXPECT_NE(report.toJson().find("\"rms_dbfs\": -18.17,"), std::string::npos) << report.toJson();
}
} // namespace kalto
