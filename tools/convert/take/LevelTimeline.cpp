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
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double* p = block.getReadPointer(ch, start + done);
            double sum = 0.0;
            for (int s = 0; s < n; ++s)
                sum += p[s] * p[s];
            squares[(size_t)ch].back() += sum;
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
    return frames[w] > 0 ? std::sqrt(squares[(size_t)channel][w] / (double)frames[w]) : 0.0;
}
} // namespace kalto
