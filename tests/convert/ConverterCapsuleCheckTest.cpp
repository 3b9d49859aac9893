// The capsule check of a conversion: warnings on stderr after the summary, and the JSON report.

#include "ConverterRun.h"
#include "ScratchFolder.h"
#include "TestAudio.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace
{
// One second of a 1 kHz sine per capsule at the amplitudes given (whole periods, so the RMS is
// amplitude / sqrt 2), clipped to the range a 16-bit file holds.
TestAudio sines(std::initializer_list<double> amplitudes)
{
    // The sample rate is left at TestAudio's default, which has to be 48000 for a 48-sample period
    // to be 1 kHz.
    TestAudio audio;
    for (double amplitude : amplitudes)
    {
        std::vector<double> samples(48000);
        // Rounds to 16-bit steps before limiting, because a positive peak of 1.0 rounds to 32768
        // steps, one more than the format holds.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = juce::jlimit(
                -1.0, 32767.0 / 32768.0,
                std::round(amplitude * std::sin(2.0 * M_PI * (double)i / 48.0) * 32768.0) / 32768.0);
        audio.channels.push_back(std::move(samples));
    }
    return audio;
}

std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Covers the whole path of one warning: stderr, the measured figures in the report, and the
// report's own warning entry.
TEST(ConverterCapsuleCheck, ACapsuleThirtyDecibelsDownIsWarnedAboutAndReported)
{
    ScratchFolder folder;
    const auto input = folder.file("take.wav");
    // About 0.0158, still some 518 steps of a 16-bit file, so rounding hardly moves the measured
    // 30 dB.
    const double low = 0.5 * std::pow(10.0, -30.0 / 20.0);
    sines({0.5, 0.5, low, 0.5}).write(input, 16);

    const auto run = ConverterRun::run(
        {pathOf(input), "-o", pathOf(folder.file("out.wav")), "--report", pathOf(folder.file("take.json"))});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("wrote"), std::string::npos);
    const auto lines = run.errorLines();
    // Exactly one line, so the three healthy capsules must raise nothing; it is asserted because
    // lines[0] is read next.
    ASSERT_EQ(lines.size(), 1) << run.err;
    EXPECT_TRUE(lines[0].startsWith("kalto-convert: warning: capsule 3 (back-left-down) is 30.0 dB below"))
        << lines[0];

    const auto report = nlohmann::json::parse(folder.file("take.json").loadFileAsString().toStdString());
    EXPECT_EQ(report["settings"]["format"], "ambiX");
    ASSERT_EQ(report["takes"].size(), 1u);
    const auto& take = report["takes"][0];
    EXPECT_EQ(take["result"], "converted");
    EXPECT_EQ(take["inputs"][0], pathOf(input));
    EXPECT_EQ(take["frames"], 48000);
    EXPECT_EQ(take["sample_rate"], 48000.0);

    const auto& capsules = take["capsules"];
    ASSERT_EQ(capsules.size(), 4u);
    EXPECT_NEAR(capsules[0]["rms"].get<double>(), 0.5 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(capsules[0]["peak"].get<double>(), 0.5, 1e-4);
    EXPECT_NEAR(capsules[0]["dc_offset"].get<double>(), 0.0, 1e-6);
    EXPECT_EQ(capsules[0]["full_scale_samples"], 0);
    // A difference of two levels, so it holds whichever reference the dBFS figures use.
    EXPECT_NEAR(capsules[2]["rms_dbfs"].get<double>() - capsules[3]["rms_dbfs"].get<double>(), -30.0, 0.01);

    const auto& outputs = take["outputs"];
    ASSERT_EQ(outputs.size(), 4u);
    // The ambiX channel order, in which Y and Z come before X.
    const char* names[] = {"W", "Y", "Z", "X"};
    for (int ch = 0; ch < 4; ++ch)
    {
        EXPECT_EQ(outputs[ch]["channel"], names[ch]);
        // The capsules carry the same sine in phase, so at equal levels Y, Z and X would cancel to
        // silence. The weak third capsule leaves a remainder in each of them.
        EXPECT_GT(outputs[ch]["rms"].get<double>(), 0.0);
        EXPECT_GE(outputs[ch]["peak"].get<double>(), outputs[ch]["rms"].get<double>());
    }

    ASSERT_EQ(take["warnings"].size(), 1u);
    EXPECT_EQ(take["warnings"][0]["kind"], "capsule_level");
    // Warnings count capsules from 1, while the capsules array above is indexed from 0: this is
    // capsules[2].
    EXPECT_EQ(take["warnings"][0]["capsule"], 3);
    EXPECT_GT(take["timing"]["seconds"].get<double>(), 0.0);
    // The full listing also shows that no temporary file stays behind.
    EXPECT_EQ(folder.names(), juce::StringArray({"out.wav", "take.json", "take.wav"}));
}

TEST(ConverterCapsuleCheck, SamplesAtFullScaleAreWarnedAboutUnlessQuiet)
{
    ScratchFolder folder;
    const auto input = folder.file("take.wav");
    // At 1.2 the second capsule is flattened wherever the sine passes 0.833: 9 samples in each
    // half wave, 18 of every 48.
    sines({0.5, 1.2, 0.5, 0.5}).write(input, 16);

    // Float output, so no output clipping adds a warning of its own.
    const auto run = ConverterRun::run(
        {pathOf(input), "-o", pathOf(folder.file("out.wav")), "--sample-format", "float32"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 1) << run.err;
    // The count after "has" is left open; only the capsule and the kind of warning are pinned.
    EXPECT_TRUE(lines[0].startsWith("kalto-convert: warning: capsule 2 (front-right-down) has ")) << lines[0];
    EXPECT_TRUE(lines[0].contains("samples at full scale")) << lines[0];

    // This run keeps the default sample format, so a warning about output clipping would have to
    // be silenced as well.
    const auto quiet = ConverterRun::run({pathOf(input), "-o", pathOf(folder.file("quiet.wav")), "--quiet"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

TEST(ConverterCapsuleCheck, AFailedConversionIsReportedWithItsError)
{
    ScratchFolder folder;
    const auto input = folder.file("take.wav");
    // The name says WAV and the content does not, so the refusal has to come from reading the
    // file.
    input.replaceWithText("not audio");

    const auto run = ConverterRun::run(
        {pathOf(input), "-o", pathOf(folder.file("out.wav")), "--report", pathOf(folder.file("take.json"))});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorLines().size(), 1) << run.err;

    // The report must be written even though the run exits with 1; parse throws on an empty or
    // broken one.
    const auto report = nlohmann::json::parse(folder.file("take.json").loadFileAsString().toStdString());
    EXPECT_EQ(report["summary"]["failed"], 1);
    EXPECT_EQ(report["takes"][0]["result"], "failed");
    // Matches a fragment, so the rest of the message may be reworded freely.
    EXPECT_NE(report["takes"][0]["error"].get<std::string>().find("not a WAV"), std::string::npos);
    EXPECT_FALSE(folder.file("out.wav").exists());
}
} // namespace
