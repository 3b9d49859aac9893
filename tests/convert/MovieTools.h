#pragma once

#include <juce_core/juce_core.h>

// The system's ffmpeg, ffprobe and sox as independent readers and makers of the QuickTime and MP4
// files the converter writes and tags. Tests that use them skip where they are not installed.
struct MovieTools
{
    // Whether ffmpeg and ffprobe are installed.
    static bool available();

    // What the command printed on stdout; exitCode gets its status.
    static juce::MemoryBlock run(const juce::StringArray& command, int* exitCode = nullptr);

    // ffprobe's key=value lines for the file's audio stream: channels, sample_rate, channel_layout.
    static juce::String audioStream(const juce::File& file);

    // ffprobe's key=value lines for the file's streams: codec_type, then the video's spherical side
    // data (side_data_type, projection) where there is any.
    static juce::String streams(const juce::File& file);

    // The file's first audio stream decoded to raw samples ("s16le", "s24le", "f32le").
    static juce::MemoryBlock decodeAudio(const juce::File& file, const char* rawFormat);

    // For the video stream copied without decoding: each packet's size and MD5, one line each
    // (ffmpeg's framemd5 without the timestamps, which count in each file's own time base).
    static juce::String videoPackets(const juce::File& file);

    // A test-pattern clip of seconds seconds at 25 frames a second, H.264 in an MP4 or MOV by name.
    static bool makeClip(const juce::File& file, double seconds, const juce::StringArray& extra = {});

    // The bytes of a file, whole.
    static juce::MemoryBlock bytes(const juce::File& file);

    // The first run of bytes that starts with the four-letter type, size taken from the 4 bytes
    // before it; empty when there is none.
    static juce::MemoryBlock box(const juce::File& file, const char* type);
};
