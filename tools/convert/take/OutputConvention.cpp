#include "take/OutputConvention.h"

namespace kalto
{
void OutputConvention::prepare(ConversionSettings::OutputFormat outputFormat, double sampleRate,
                               int maximumFrames)
{
    format = outputFormat;
    if (format == ConversionSettings::OutputFormat::uhj)
        uhj.prepare(sampleRate, maximumFrames);
}

void OutputConvention::process(juce::AudioBuffer<double>& chunk, int numFrames) noexcept
{
    switch (format)
    {
    case ConversionSettings::OutputFormat::n3d:
        for (int ch = 1; ch < 4; ++ch)
        {
            double* samples = chunk.getWritePointer(ch);
            for (int i = 0; i < numFrames; ++i)
                samples[i] *= n3dGain;
        }
        break;
    case ConversionSettings::OutputFormat::uhj:
        uhj.process(chunk.getReadPointer(0), chunk.getReadPointer(1), chunk.getReadPointer(2),
                    chunk.getWritePointer(0), chunk.getWritePointer(1), numFrames);
        break;
    case ConversionSettings::OutputFormat::fuma:
    case ConversionSettings::OutputFormat::ambix:
        break;
    }
}
} // namespace kalto
