#include "report/ConversionReport.h"

#include "io/Sha256.h"
#include "report/HtmlReport.h"
#include "take/CapsuleCheck.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace kalto
{
using Json = nlohmann::ordered_json;

namespace
{
std::string text(const juce::String& s)
{
    return s.toStdString();
}

std::string path(const juce::File& file)
{
    return text(file.getFullPathName());
}

// A single-precision value as the decimal it was typed as: the fewest digits that read back to it,
// so that a requested 10.4 is not reported as 10.399999618530273.
double asTyped(float value)
{
    for (int digits = 6; digits < 9; ++digits)
        if (const double shorter =
                std::stod(juce::String::formatted("%.*g", digits, (double)value).toStdString());
            (float)shorter == value)
            return shorter;
    return value;
}

// A figure with the digits it means and no more: rounded to a number of places after the point.
// JSON has no infinity or NaN: such a figure is null.
Json rounded(double value, int decimals)
{
    if (!std::isfinite(value))
        return nullptr;
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::round(value * scale);
    return std::isfinite(scaled) ? Json(scaled / scale) : Json(value);
}

// The same, to a number of significant digits, for figures of any size (levels, offsets).
Json significant(double value, int digits)
{
    if (!std::isfinite(value) || value == 0.0)
        return rounded(value, 0);
    return rounded(value, digits - 1 - (int)std::floor(std::log10(std::abs(value))));
}

// Levels in dB to a hundredth, finer than any meter shows; a silent channel's is null.
Json decibels(double level)
{
    return rounded(ChannelStatistics::toDecibels(level), 2);
}

// Linear levels to six significant digits, as fine as a 24-bit sample near full scale.
Json level(double value)
{
    return significant(value, 6);
}

// Durations of audio to the microsecond, finer than a sample at any rate read; wall-clock times to
// the millisecond.
constexpr int audioSecondsDecimals = 6, clockSecondsDecimals = 3;

Json describeSettings(const ConversionSettings& s)
{
    Json j;
    j["format"] = ConversionSettings::name(s.outputFormat);
    j["orientation"] = text(ConversionSettings::name(s.chain.orientation));
    j["rotation_degrees"] = asTyped(s.chain.rotationDegrees);
    j["pitch_degrees"] = significant(s.chain.pitchDegrees, 6);
    j["roll_degrees"] = significant(s.chain.rollDegrees, 6);
    j["highpass"] = s.chain.lowCut;
    j["coincidence"] = s.chain.coincidence;
    j["sample_format"] = ConversionSettings::name(s.sampleFormat);
    j["block_size"] = s.blockSize;
    j["align"] = s.align;
    if (OutputFormats::of(s.outputFormat).headRelated)
    {
        juce::MemoryBlock bytes;
        const bool read = s.headRelatedFile.loadFileAsData(bytes);
        j["hrtf"] = {
            {"file", path(s.headRelatedFile)},
            {"sha256", read ? Json(text(Sha256::of(bytes.getData(), bytes.getSize()))) : Json(nullptr)}};
    }
    return j;
}

Json describeLoudness(const LoudnessMeter::Figures& f)
{
    return {{"integrated_lufs", f.integratedLufs ? rounded(*f.integratedLufs, 2) : Json(nullptr)},
            {"true_peak_dbtp", std::isfinite(f.truePeakDbtp) ? rounded(f.truePeakDbtp, 2) : Json(nullptr)}};
}

Json describeDirections(const std::vector<DirectionMap::Direction>& directions)
{
    auto j = Json::array();
    for (const auto& d : directions)
        j.push_back({{"azimuth_degrees", rounded(d.azimuthDegrees, 1)},
                     {"elevation_degrees", rounded(d.elevationDegrees, 1)},
                     {"share", rounded(d.share, 3)},
                     {"seconds", rounded(d.seconds, clockSecondsDecimals)}});
    return j;
}

// Where the sound came from, over the whole take, in its first seconds and over time.
Json describeDirections(const DirectionAnalyser::Summary& summary)
{
    Json windows = Json::array();
    for (const auto& w : summary.windows)
        windows.push_back({{"start_seconds", rounded(w.startSeconds, clockSecondsDecimals)},
                           {"azimuth_degrees", rounded(w.azimuthDegrees, 1)},
                           {"elevation_degrees", rounded(w.elevationDegrees, 1)},
                           {"w_rms_dbfs", w.wRmsDb > -200.0 ? rounded(w.wRmsDb, 2) : Json(nullptr)},
                           {"share", rounded(w.share, 3)}});
    return {{"dominant", describeDirections(summary.dominant)},
            {"slate",
             {{"seconds", DirectionAnalyser::slateSeconds}, {"dominant", describeDirections(summary.slate)}}},
            {"over_time", {{"window_seconds", summary.windowSeconds}, {"windows", windows}}}};
}

Json describeLevels(const LevelTimeline& levels)
{
    Json channels = Json::array();
    for (int c = 0; c < levels.getNumChannels(); ++c)
    {
        Json rms = Json::array();
        for (int w = 0; w < levels.getNumWindows(); ++w)
            rms.push_back(decibels(levels.getRms(c, w)));
        channels.push_back({{"capsule", c + 1}, {"rms_dbfs", rms}});
    }
    return {{"window_seconds", levels.getWindowSeconds()}, {"capsules", channels}};
}

Json describeTake(const TakeRecord& take, OutputFormat format)
{
    Json j;
    j["name"] = text(take.name());
    j["inputs"] = Json::array();
    for (const auto& input : take.inputs)
        j["inputs"].push_back(path(input));
    j["output"] = path(take.output);
    j["result"] = TakeRecord::name(take.outcome);
    if (take.error.isNotEmpty())
        j["error"] = text(take.error);
    if (take.outcome != TakeRecord::Outcome::converted)
        return j;

    j["sample_rate"] = take.sampleRate;
    if (take.resampledTo > 0)
        j["resampled_to"] = take.resampledTo;
    j["frames"] = take.frames;
    j["duration_seconds"] = rounded((double)take.frames / take.sampleRate, audioSecondsDecimals);
    j["sample_format"] = text(take.sampleFormat);
    j["rotation_applied_degrees"] = asTyped(take.appliedRotation);

    j["capsules"] = Json::array();
    for (int c = 0; c < ChannelStatistics::numChannels; ++c)
    {
        const auto f = take.capsules.get(c);
        Json capsule;
        capsule["capsule"] = c + 1;
        capsule["name"] = CapsuleCheck::capsuleName(c);
        if (!take.inputs.empty())
            capsule["file"] = path(take.inputs[take.inputs.size() == 4 ? (size_t)c : 0]);
        capsule["rms"] = level(f.rms);
        capsule["rms_dbfs"] = decibels(f.rms);
        capsule["peak"] = level(f.peak);
        capsule["peak_dbfs"] = decibels(f.peak);
        capsule["dc_offset"] = significant(f.dcOffset, 3);
        capsule["full_scale_samples"] = f.fullScaleSamples;
        j["capsules"].push_back(capsule);
    }

    j["outputs"] = Json::array();
    const auto& names = OutputFormats::of(format).channelNames;
    for (int c = 0; c < (int)names.size(); ++c)
    {
        const auto f = take.outputs.get(c);
        Json channel;
        channel["channel"] = names[(size_t)c];
        channel["rms"] = level(f.rms);
        channel["rms_dbfs"] = decibels(f.rms);
        channel["peak"] = level(f.peak);
        channel["peak_dbfs"] = decibels(f.peak);
        j["outputs"].push_back(channel);
    }
    j["clipped_output_samples"] = take.clippedSamples;

    j["loudness"] = Json::object();
    if (take.wLoudness)
        j["loudness"]["w"] = describeLoudness(*take.wLoudness);
    if (take.stereoLoudness)
        j["loudness"]["stereo"] = describeLoudness(*take.stereoLoudness);
    j["directions"] = describeDirections(take.directions);
    j["capsule_levels"] = describeLevels(take.capsuleLevels);

    j["warnings"] = Json::array();
    for (const auto& w : take.warnings)
    {
        Json warning;
        warning["kind"] = w.jsonName();
        warning["capsule"] = w.capsule >= 0 ? Json(w.capsule + 1) : Json(nullptr);
        warning["message"] = text(w.text);
        j["warnings"].push_back(warning);
    }

    const double duration = (double)take.frames / take.sampleRate;
    j["timing"] = {
        {"seconds", rounded(take.seconds, clockSecondsDecimals)},
        {"real_time_factor", take.seconds > 0.0 ? rounded(duration / take.seconds, 1) : Json(nullptr)}};
    return j;
}
} // namespace

ConversionReport::ConversionReport(const ConversionSettings& s, bool isBatch) : settings(s), batch(isBatch) {}

void ConversionReport::add(const TakeRecord& take)
{
    takes.push_back(take);
}

std::string ConversionReport::toJson() const
{
    Json j;
    j["program"] = "kalto-convert";
    j["version"] = KALTO_CONVERT_VERSION;
    j["mode"] = batch ? "batch" : "single";
    j["settings"] = describeSettings(settings);

    Json counts = {{"takes", takes.size()}};
    for (auto outcome : {TakeRecord::Outcome::converted, TakeRecord::Outcome::skipped,
                         TakeRecord::Outcome::failed, TakeRecord::Outcome::interrupted})
        counts[TakeRecord::name(outcome)] = std::count_if(
            takes.begin(), takes.end(), [outcome](const auto& t) { return t.outcome == outcome; });
    counts["seconds"] = rounded(totalSeconds, clockSecondsDecimals);
    j["summary"] = counts;

    j["takes"] = Json::array();
    for (const auto& take : takes)
        j["takes"].push_back(describeTake(take, settings.outputFormat));

    // File names need not be valid UTF-8; such bytes become U+FFFD rather than failing the report.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

juce::Result ConversionReport::checkTarget(const juce::File& target,
                                           const std::vector<juce::File>& audioFiles)
{
    const auto name = "report '" + target.getFullPathName() + "'";
    if (target.isDirectory())
        return juce::Result::fail(name + " is a folder");
    if (!target.getParentDirectory().isDirectory())
        return juce::Result::fail(name + ": folder '" + target.getParentDirectory().getFullPathName() +
                                  "' does not exist");
    for (const auto& file : audioFiles)
        if (file == target)
            return juce::Result::fail(name + " would replace the audio file of the same name");
    return juce::Result::ok();
}

bool ConversionReport::writesPage(const juce::File& target)
{
    return target.hasFileExtension(".html;.htm");
}

juce::Result ConversionReport::write(const juce::File& target) const
{
    const auto temporary =
        target.getSiblingFile("." + target.getFileName() + "." + juce::String((int)::getpid()) + ".part");
    const auto failure = [&](const juce::String& why)
    {
        temporary.deleteFile();
        return juce::Result::fail("cannot write report '" + target.getFullPathName() + "': " + why);
    };

    if (!temporary.deleteFile())
        return failure("a stale temporary file is in the way");
    {
        juce::FileOutputStream out(temporary);
        if (out.failedToOpen())
            return failure(out.getStatus().getErrorMessage());
        const auto text =
            writesPage(target) ? HtmlReport::render(settings, batch, takes, totalSeconds) : toJson();
        out.write(text.data(), text.size());
        out.flush(); // also syncs the file to the disk
        if (out.getStatus().failed())
            return failure(out.getStatus().getErrorMessage());
    }
    // rename() replaces the target in one step; the framework's move deletes it first.
    if (std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return failure(juce::String(std::strerror(errno)));
    return juce::Result::ok();
}
} // namespace kalto
