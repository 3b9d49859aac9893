/*
 * Builds ffmpeg and ffprobe command lines and looks into files byte by byte, giving tests plain
 * text or blocks to compare. Whatever starts a program goes through run, which gathers its stdout;
 * the probes turn that into text and decodeAudio passes it on raw. bytes and box start no process.
 * A program that cannot start shows up as an empty result.
 */
#include "MovieTools.h"

bool MovieTools::available()
{
    return juce::File("/usr/bin/ffmpeg").existsAsFile() && juce::File("/usr/bin/ffprobe").existsAsFile();
}

// Only stdout is captured, so messages on stderr cannot mix with raw samples. If the start fails,
// exitCode is not written, so callers must preset it, as makeClip does with -1.
juce::MemoryBlock MovieTools::run(const juce::StringArray& command, int* exitCode)
{
    juce::ChildProcess process;
    juce::MemoryBlock out;
    if (!process.start(command, juce::ChildProcess::wantStdOut))
        return out;
    char buffer[65536];
    for (;;)
    {
        const int n = process.readProcessOutput(buffer, sizeof(buffer));
        if (n <= 0)
            break;
        out.append(buffer, (size_t)n);
    }
    process.waitForProcessToFinish(120000);
    if (exitCode != nullptr)
        *exitCode = (int)process.getExitCode();
    return out;
}

juce::String MovieTools::audioStream(const juce::File& file)
{
    return run({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                "stream=channels,sample_rate,channel_layout", "-of", "default=nw=1", file.getFullPathName()})
        .toString();
}

juce::String MovieTools::streams(const juce::File& file)
{
    return run({"ffprobe", "-v", "error", "-show_entries",
                "stream=codec_type:stream_side_data=side_data_type,projection", "-of", "default=nw=1",
                file.getFullPathName()})
        .toString();
}

juce::MemoryBlock MovieTools::decodeAudio(const juce::File& file, const char* rawFormat)
{
    return run(
        {"ffmpeg", "-v", "error", "-i", file.getFullPathName(), "-map", "0:a:0", "-f", rawFormat, "-"});
}

juce::String MovieTools::videoPackets(const juce::File& file)
{
    const auto lines =
        juce::StringArray::fromLines(run({"ffmpeg", "-v", "error", "-i", file.getFullPathName(), "-map",
                                          "0:v:0", "-c", "copy", "-f", "framemd5", "-"})
                                         .toString());
    juce::StringArray packets;
    for (const auto& line : lines)
    {
        // framemd5 opens with header lines marked by #, which describe the streams and not
        // packets.
        if (line.startsWith("#") || line.trim().isEmpty())
            continue;
        const auto fields = juce::StringArray::fromTokens(line, ",", "");
        // The fields are stream, dts, pts, duration, size and hash; "0, 5, 5, 1, 1234, ab12" is
        // kept as "1234 ab12".
        if (fields.size() >= 6)
            packets.add(fields[4].trim() + " " + fields[5].trim());
    }
    return packets.joinIntoString("\n");
}

bool MovieTools::makeClip(const juce::File& file, double seconds, const juce::StringArray& extra)
{
    juce::StringArray command{
        "ffmpeg",   "-v",      "error",   "-y",
        "-f",       "lavfi",   "-i",      "testsrc=size=320x160:rate=25:duration=" + juce::String(seconds),
        "-c:v",     "libx264", "-preset", "ultrafast",
        "-pix_fmt", "yuv420p"};
    // ffmpeg applies options to the next file named, so the extra ones must come before the output
    // path.
    command.addArray(extra);
    command.add(file.getFullPathName());
    int exitCode = -1;
    run(command, &exitCode);
    return exitCode == 0 && file.existsAsFile();
}

juce::MemoryBlock MovieTools::bytes(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return data;
}

juce::MemoryBlock MovieTools::box(const juce::File& file, const char* type)
{
    const auto data = bytes(file);
    const auto* begin = static_cast<const char*>(data.getData());
    // Built with an explicit length, so the search runs on past zero bytes.
    const std::string all(begin, data.getSize());
    const auto at = all.find(type);
    if (at == std::string::npos || at < 4)
        return {};
    const auto* size = reinterpret_cast<const unsigned char*>(begin + at - 4);
    // The size is big-endian and counts its own 4 bytes and the type: 00 00 00 20 means 32 bytes,
    // starting 4 before the type. Below 8 it could not cover both, and a box reaching past the end
    // of the file is refused too.
    const size_t length = (size_t)size[0] << 24 | (size_t)size[1] << 16 | (size_t)size[2] << 8 | size[3];
    if (length < 8 || at - 4 + length > all.size())
        return {};
    return juce::MemoryBlock(begin + at - 4, length);
}
