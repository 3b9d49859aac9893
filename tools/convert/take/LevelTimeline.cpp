/*
 * Keeps sums of squares and frame counts per window, and turns them into a level only when asked.
 * Incoming blocks are cut at window borders, so block sizes do not affect where windows fall.
 * Because sums and counts are stored rather than levels, two windows can be joined exactly by
 * adding them.
 */
#include "take/LevelTimeline.h"

namespace kalto
{
LevelTimeline::LevelTimeline(int channels, double rate, double firstWindowSeconds)
    : numChannels(channels), sampleRate(rate),
      windowFrames(juce::jmax<juce::int64>(1, (juce::int64)std::llround(firstWindowSeconds * rate))),
      squares((size_t)channels)
{
}

void LevelTimeline::add(const juce::AudioBuffer<double>& block, int start, int numFrames)
{
    int done = 0;
    while (done < numFrames)
    {
        if (frames.empty() || frames.back() == windowFrames)
        {
            // With half-second windows this first happens after 600 * 0.5 = 300 s, leaving 300
            // windows of 1 s. The last joined window is full at the new length too, so a fresh one
            // is still opened below.
            if ((int)frames.size() == maxWindows)
                halve();
            if (frames.empty() || frames.back() == windowFrames)
            {
                frames.push_back(0);
                for (auto& channel : squares)
                    channel.push_back(0.0);
            }
        }
        const int n = (int)juce::jmin<juce::int64>(numFrames - done, windowFrames - frames.back());
        // Four channels at a time side by side, each summed in its own order, so the sums do not
        // wait on one another.
        for (int first = 0; first < numChannels; first += 4)
        {
            const int count = juce::jmin(4, numChannels - first);
            const double* p[4];
            // Spare lanes repeat the last channel so that all four pointers are valid. With 6
            // channels the second round reads 4, 5, 5, 5 and keeps only the first two sums.
            for (int c = 0; c < 4; ++c)
                p[c] = block.getReadPointer(first + juce::jmin(c, count - 1), start + done);
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            for (int s = 0; s < n; ++s)
                for (int c = 0; c < 4; ++c)
                    sum[c] += p[c][s] * p[c][s];
            for (int c = 0; c < count; ++c)
                squares[(size_t)(first + c)].back() += sum[c];
        }
        frames.back() += n;
        done += n;
    }
}

// Joins the windows in pairs; every window is full when this is called.
void LevelTimeline::halve()
{
    const size_t joined = frames.size() / 2;
    for (size_t w = 0; w < joined; ++w)
    {
        // Joining in place works because the pair read is never behind the entry written.
        frames[w] = frames[2 * w] + frames[2 * w + 1];
        for (auto& channel : squares)
            channel[w] = channel[2 * w] + channel[2 * w + 1];
    }
    frames.resize(joined);
    for (auto& channel : squares)
        channel.resize(joined);
    windowFrames *= 2;
}

double LevelTimeline::getRms(int channel, int window) const
{
    const auto w = (size_t)window;
    // Dividing by the window's own count gives a partial last window its true level.
    return frames[w] > 0 ? std::sqrt(squares[(size_t)channel][w] / (double)frames[w]) : 0.0;
}
} // namespace kalto
