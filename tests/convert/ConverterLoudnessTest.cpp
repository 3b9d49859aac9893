// The report's loudness figures agree with FFmpeg's own BS.1770 meter (its ebur128 filter, written
// independently of the library the converter uses) within 0.1 LU, for W of a B-format output and for
// a stereo (UHJ) output, on a take whose level changes so the gates matter.

#include "ConverterRun.h"
#include "ExternalTool.h"
#include "ScratchFolder.h"
#include "TestAudio.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>

namespace
{
// The last value FFmpeg printed for a key of its ebur128 metadata: the figures over the whole file.
double lastValue(const juce::String& output, const juce::String& key)
{
    const auto at = output.lastIndexOf(key + "=");
    return at < 0 ? NAN : output.substring(at + key.length() + 1).getDoubleValue();
}

TEST(ConverterLoudness, AgreesWithFfmpegsMeter)
{
    const auto ffmpeg = ExternalTool::find("ffmpeg");
    if (ffmpeg == juce::File())
        GTEST_SKIP() << "ffmpeg is not installed";

    ScratchFolder folder;
    // Twelve seconds of noise: loud, then 30 dB down (below the relative gate), then in between.
    auto audio = TestAudio::noise(4, 12 * 48000, 48000.0, 32, 0.25, 5);
    for (auto& channel : audio.channels)
        for (size_t s = 0; s < channel.size(); ++s)
            channel[s] *= s < 4 * 48000 ? 1.0 : s < 8 * 48000 ? 0.0316 : 0.4;
    audio.write(folder.file("take.wav"), 32);

    struct Case
    {
        const char* format;
        const char* meteredAs; // in the JSON report
        const char* filter;    // what FFmpeg meters: W alone, or the stereo pair
    };
    for (const auto& c : {Case{"ambix", "w", "pan=mono|c0=c0,"}, Case{"uhj", "stereo", ""}})
    {
        const auto out = folder.file(juce::String("out-") + c.format + ".wav");
        const auto json = folder.file(juce::String("report-") + c.format + ".json");
        const auto run =
            ConverterRun::run({folder.file("take.wav").getFullPathName().toStdString(), "-o",
                               out.getFullPathName().toStdString(), "--format", c.format, "--sample-format",
                               "float32", "--report", json.getFullPathName().toStdString()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto report = nlohmann::json::parse(json.loadFileAsString().toStdString());
        const auto& ours = report["takes"][0]["loudness"][c.meteredAs];

        const auto theirs = ExternalTool::run(
            {ffmpeg.getFullPathName(), "-nostats", "-hide_banner", "-i", out.getFullPathName(), "-af",
             juce::String(c.filter) + "ebur128=metadata=1:peak=true,ametadata=print", "-f", "null", "-"});
        ASSERT_EQ(theirs.exitCode, 0) << theirs.output;
        const double integrated = lastValue(theirs.output, "lavfi.r128.I");
        const double truePeakDb = 20.0 * std::log10(lastValue(theirs.output, "lavfi.r128.true_peak"));

        std::cout << c.format << " " << c.meteredAs << ": ours " << ours.dump() << ", ffmpeg " << integrated
                  << " LUFS, " << truePeakDb << " dBTP\n";
        EXPECT_NEAR(ours["integrated_lufs"].get<double>(), integrated, 0.1) << c.format;
        // The true peak is an estimate between samples: BS.1770 leaves the interpolation filter open,
        // and the two meters' filters differ by up to about a tenth of a dB on noise.
        EXPECT_NEAR(ours["true_peak_dbtp"].get<double>(), truePeakDb, 0.2) << c.format;
    }
}
} // namespace
