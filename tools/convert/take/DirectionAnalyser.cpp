#include "take/DirectionAnalyser.h"

#include <cmath>

namespace kalto
{
namespace
{
double toDb(double linear)
{
    return linear > 1.0e-10 ? 20.0 * std::log10(linear) : -200.0;
}
} // namespace

DirectionAnalyser::DirectionAnalyser(OutputFormat format, double rate, int frames)
    : convention(OutputFormats::of(format)), sampleRate(rate), windowFrames(juce::jmax(1, frames))
{
}

void DirectionAnalyser::process(const juce::AudioBuffer<double>& block, int start, int numFrames)
{
    for (int ch = 0; ch < getNumChannels(); ++ch)
    {
        const double* p = block.getReadPointer(ch, start);
        for (int s = 0; s < numFrames; ++s)
        {
            sumSquares[(size_t)ch] += p[s] * p[s];
            peaks[(size_t)ch] = juce::jmax(peaks[(size_t)ch], std::abs(p[s]));
        }
    }
    framesSeen += numFrames;
    if (!hasDirections())
        return;

    const auto& channelOf = *convention.axes;
    const double* w = block.getReadPointer(channelOf[0], start);
    const double* x = block.getReadPointer(channelOf[1], start);
    const double* y = block.getReadPointer(channelOf[2], start);
    const double* z = block.getReadPointer(channelOf[3], start);
    for (int s = 0; s < numFrames; ++s)
    {
        wx += w[s] * x[s];
        wy += w[s] * y[s];
        wz += w[s] * z[s];
        ww += w[s] * w[s];
        if (++framesInWindow == windowFrames)
            closeWindow();
    }
}

void DirectionAnalyser::closeWindow()
{
    Window window;
    window.startSeconds = (double)(windows.size() * (size_t)windowFrames) / sampleRate;
    directionOf(wx, wy, wz, window.azimuthDegrees, window.elevationDegrees);
    window.wRmsDb = toDb(std::sqrt(ww / windowFrames));
    windows.push_back(window);

    wx = wy = wz = ww = 0.0;
    framesInWindow = 0;
}

void DirectionAnalyser::directionOf(double x, double y, double z, double& azimuthDegrees,
                                    double& elevationDegrees)
{
    azimuthDegrees = juce::radiansToDegrees(std::atan2(y, x));
    elevationDegrees = juce::radiansToDegrees(std::atan2(z, std::hypot(x, y)));
}

double DirectionAnalyser::getRmsDb(int ch) const
{
    return framesSeen > 0 ? toDb(std::sqrt(sumSquares[(size_t)ch] / (double)framesSeen)) : -200.0;
}

double DirectionAnalyser::getPeakDb(int ch) const
{
    return toDb(peaks[(size_t)ch]);
}

const char* DirectionAnalyser::getChannelName(int ch) const noexcept
{
    return ch >= 0 && ch < getNumChannels() ? convention.channelNames[(size_t)ch] : "?";
}
} // namespace kalto
