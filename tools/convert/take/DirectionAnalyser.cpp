/*
 * Multiplies W by X, Y and Z sample by sample and gathers the products into short frames. A full
 * frame goes to the direction map, to the slate's map if it starts early enough, and to the time
 * window it starts in. When the windows would exceed their limit, neighbours are merged and the
 * window length doubles, so memory stays bounded for any take length. The summary closes the
 * unfinished frame on a copy, leaving the running state untouched.
 */
#include "take/DirectionAnalyser.h"

#include <algorithm>
#include <cmath>

namespace kalto
{
namespace
{
double toDb(double linear)
{
    // The floor meets the curve: 1.0e-10 is exactly -200 dB, so silence gives a finite figure.
    return linear > 1.0e-10 ? 20.0 * std::log10(linear) : -200.0;
}
} // namespace

// At 48000 Hz a frame is 4800 samples and a first window 24000. The lower limit of 1 matters: a
// zero frame length would stall the loop in process, and a zero window length would be divided by.
DirectionAnalyser::DirectionAnalyser(const std::array<int, 4>& channels, double rate,
                                     double firstWindowSeconds)
    : channelOf(channels), sampleRate(rate),
      frameLength(juce::jmax(1, (int)std::lround(frameSeconds * rate))),
      windowFrames(juce::jmax<juce::int64>(1, (juce::int64)std::llround(firstWindowSeconds * rate)))
{
}

void DirectionAnalyser::process(const juce::AudioBuffer<double>& block, int start, int numFrames)
{
    const double* w = block.getReadPointer(channelOf[0], start);
    const double* x = block.getReadPointer(channelOf[1], start);
    const double* y = block.getReadPointer(channelOf[2], start);
    const double* z = block.getReadPointer(channelOf[3], start);
    for (int s = 0; s < numFrames;)
    {
        // Summed in locals up to the frame's end: the four sums then run side by side in registers.
        const int run = juce::jmin(numFrames - s, frameLength - (int)frame.frames);
        double wx = frame.wx, wy = frame.wy, wz = frame.wz, ww = frame.ww;
        for (const int end = s + run; s < end; ++s)
        {
            wx += w[s] * x[s];
            wy += w[s] * y[s];
            wz += w[s] * z[s];
            ww += w[s] * w[s];
        }
        frame.wx = wx, frame.wy = wy, frame.wz = wz, frame.ww = ww;
        frame.frames += run;
        // The run is capped at what the frame still lacks, so the count hits the length exactly
        // and cannot step over it.
        if (frame.frames == frameLength)
            closeFrame();
    }
}

void DirectionAnalyser::closeFrame()
{
    if (frame.frames == 0)
        return;
    const double startSeconds = (double)framesSeen / sampleRate;
    framesSeen += frame.frames;
    // The length of this frame's own vector. Windows add up these lengths, so frames pointing
    // opposite ways still count towards a window's share although their vectors cancel.
    frame.directional = std::sqrt(frame.wx * frame.wx + frame.wy * frame.wy + frame.wz * frame.wz);
    const double middle = startSeconds + 0.5 * (double)frame.frames / sampleRate;
    map.add(frame.wx, frame.wy, frame.wz, middle);
    if (startSeconds < slateSeconds)
        slateMap.add(frame.wx, frame.wy, frame.wz, middle);

    // A frame may straddle two windows; it goes to the one it starts in, which keeps each window's
    // direction a sum of whole frames.
    const juce::int64 frameStart = framesSeen - frame.frames;
    // With half-second windows, a frame starting at 300 s would get index 600; one halving makes
    // the windows 1 s long and the index 300.
    while (frameStart / windowFrames >= maxWindows)
        halveWindows();
    closeFrameInto((size_t)(frameStart / windowFrames));
}

void DirectionAnalyser::closeFrameInto(size_t window)
{
    // New entries start at zero, which also fills any window that no frame started in, as happens
    // when windows are shorter than frames.
    if (window >= windows.size())
        windows.resize(window + 1);
    auto& into = windows[window];
    into.wx += frame.wx;
    into.wy += frame.wy;
    into.wz += frame.wz;
    into.ww += frame.ww;
    into.directional += frame.directional;
    into.frames += frame.frames;
    // Empties the frame for the next samples; process relies on this to have room again.
    frame = {};
}

void DirectionAnalyser::halveWindows()
{
    // Rounded up so that an odd last window is kept alone: 5 windows become 3. Joining in place
    // works because the write index never passes the pair being read.
    const size_t joined = (windows.size() + 1) / 2;
    for (size_t i = 0; i < joined; ++i)
    {
        auto sum = windows[2 * i];
        if (2 * i + 1 < windows.size())
        {
            const auto& other = windows[2 * i + 1];
            sum.wx += other.wx, sum.wy += other.wy, sum.wz += other.wz, sum.ww += other.ww;
            sum.directional += other.directional, sum.frames += other.frames;
        }
        windows[i] = sum;
    }
    windows.resize(joined);
    windowFrames *= 2;
}

// Covers closed frames only; summarise closes the open one before calling this.
std::vector<DirectionAnalyser::Window> DirectionAnalyser::getWindows() const
{
    double total = 0.0;
    for (const auto& sums : windows)
        total += sums.directional;

    std::vector<Window> result;
    for (size_t i = 0; i < windows.size(); ++i)
    {
        const auto& sums = windows[i];
        Window window;
        window.startSeconds = (double)((juce::int64)i * windowFrames) / sampleRate;
        directionOf(sums.wx, sums.wy, sums.wz, window.azimuthDegrees, window.elevationDegrees);
        window.wRmsDb = sums.frames > 0 ? toDb(std::sqrt(sums.ww / (double)sums.frames)) : -200.0;
        // Shares add up to 1 over the take, or are all 0 when nothing directional was heard.
        window.share = total > 0.0 ? sums.directional / total : 0.0;
        result.push_back(window);
    }
    return result;
}

DirectionAnalyser::Summary DirectionAnalyser::summarise() const
{
    // The partial last frame counts too, on a copy, so summarising twice gives the same answer.
    auto finished = *this;
    finished.closeFrame();

    Summary summary;
    summary.dominant = finished.map.dominant(4);
    // A slate may come from more than one place (in front, then at the side): in the order heard.
    summary.slate = finished.slateMap.dominant(2, 0.15);
    std::sort(summary.slate.begin(), summary.slate.end(),
              [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    // Read after the last frame is closed, since closing it can double the window length.
    summary.windowSeconds = finished.getWindowSeconds();
    summary.windows = finished.getWindows();
    summary.map = finished.map;
    return summary;
}
} // namespace kalto
