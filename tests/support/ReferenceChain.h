/*
 * Converts four-channel blocks in place through six stages: low cut, sum and difference,
 * coincidence correction, orientation, rotation and output format. ReferenceChain::apply only sets
 * gain targets; processing then moves the ramped gains towards them sample by sample. Filter
 * memories and ramps carry over from one block to the next, so a stream has to be passed in order
 * through one instance. The two stages that crossfade share one scratch buffer, which each fills
 * before use.
 */
#pragma once

#include "dsp/CorrectionFilterTables.h"
#include "dsp/RampedValue.h"
#include "support/ChainTestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <vector>

// The chain's whole conversion written as plain scalar loops, one sample and one operation at a
// time in the order the arithmetic is defined. The vectorised chain must match it bit for bit; the
// benchmarks use it as the scalar baseline.
namespace testsupport
{
// A correction filter as a sample-by-sample recurrence over a backwards ring of one slot per tap,
// stored twice.
class ReferenceFir
{
public:
    // Has to run before process, since the history is empty until then. The table is copied and
    // needs at least one coefficient per tap. Starting at position 1 puts the first sample in slot
    // 0.
    void initialize(const std::vector<double>& table)
    {
        coefficients = table;
        history.assign(2 * taps, 0.0);
        position = 1;
    }

    void process(double* samples, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Steps one slot back and wraps from 0 to taps - 1. Adding taps before subtracting
            // keeps the unsigned value from going below zero.
            position = (position + taps - 1) % taps;
            history[position] = samples[i];
            // The second copy lets the sum below read taps slots in a row without wrapping: the
            // highest index is position + taps - 1, which stays inside the doubled buffer.
            history[position + taps] = samples[i];
            double y = 0.0;
            // history[position + k] is the input from k samples ago, so coefficient 0 meets the
            // newest sample. Summing in another order would round differently.
            for (size_t k = 0; k < taps; ++k)
                y += coefficients[k] * history[position + k];
            samples[i] = y;
        }
    }

    const std::vector<double>& getHistory() const { return history; }
    // After process this is the slot of the newest sample, in the first of the two copies.
    size_t getPosition() const { return position; }

private:
    static constexpr size_t taps = kalto::correctionFilterTaps;

    std::vector<double> coefficients;
    std::vector<double> history;
    size_t position = 0;
};

// One low-cut section: transposed direct form II in double precision, state words within +-1e-8
// snapped to zero after each block.
struct ReferenceSection
{
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    // The order is b0, b1, b2, a1, a2, already divided by a0. The feedback terms are subtracted in
    // process, so a1 and a2 keep the sign they have in the denominator.
    void setCoefficients(const std::array<double, 5>& c)
    {
        b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    }

    void process(double* samples, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = samples[i];
            const double out = b0 * x + z1;
            samples[i] = out;
            // Uses z2 from the previous sample, so it has to come before z2 is updated. The
            // brackets fix the rounding order.
            z1 = z2 + (b1 * x - a1 * out);
            z2 = b2 * x - a2 * out;
        }
        // The float nearest to 1e-8, widened to double, is not the same number as the double 1e-8.
        // Dropping the f would shift the limit slightly.
        const double threshold = (double)1e-8f;
        // Written as a negation so that a NaN, which fails both comparisons, is also replaced by
        // zero. As this happens once per call, the way a stream is cut into blocks can affect the
        // output.
        if (!(z1 < -threshold || z1 > threshold))
            z1 = 0.0;
        if (!(z2 < -threshold || z2 > threshold))
            z2 = 0.0;
    }
};

using GainTable = std::array<std::array<double, 4>, 4>;

// A 4 x 4 matrix of ramped gains: per sample and cell while any cell ramps, otherwise whole
// channels with the zero cells skipped.
template <typename RampType> struct ReferenceMatrix
{
    // Stored row by row: cell r * 4 + c is the gain from input channel c to output channel r, so
    // cell 7 feeds input 3 into output 1.
    std::array<kalto::RampedValue<RampType>, 16> cells;
    juce::AudioBuffer<double> in;

    void setTargets(const GainTable& table)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                cells[(size_t)(r * 4 + c)].setTargetValue((RampType)table[(size_t)r][(size_t)c]);
    }

    void reset(int steps)
    {
        for (auto& cell : cells)
            cell.reset(steps);
    }

    void process(juce::AudioBuffer<double>& block)
    {
        const int n = block.getNumSamples();
        // Each output may need all four inputs, so they are copied out before the block is cleared
        // and summed into. The last argument lets the buffer keep its memory when the size allows.
        in.setSize(4, n, false, false, true);
        for (int ch = 0; ch < 4; ++ch)
        {
            double* b = block.getWritePointer(ch);
            double* copy = in.getWritePointer(ch);
            for (int s = 0; s < n; ++s)
            {
                copy[s] = b[s];
                b[s] = 0.0;
            }
        }

        // Decided once for the whole matrix: a single moving cell sends all 16 through the
        // per-sample path.
        bool ramping = false;
        for (auto& cell : cells)
            ramping = ramping || cell.isRamping();

        for (int r = 0; r < 4; ++r)
        {
            double* out = block.getWritePointer(r);
            const double* const* x = in.getArrayOfReadPointers();
            if (ramping)
            {
                for (int s = 0; s < n; ++s)
                    for (int c = 0; c < 4; ++c)
                        out[s] = x[c][s] * (double)cells[(size_t)(r * 4 + c)].getNextValue() + out[s];
                continue;
            }
            for (int c = 0; c < 4; ++c)
            {
                const double g = (double)cells[(size_t)(r * 4 + c)].getTargetValue();
                // Skipping a zero gain also keeps an infinity or NaN on an unused input out of
                // this output, since zero times either is NaN.
                if (g != 0.0)
                    for (int s = 0; s < n; ++s)
                        out[s] = out[s] + g * x[c][s];
            }
        }
    }
};

// The filter type can be swapped; it needs initialize(table) and process(samples, numSamples), and
// has to be default constructible.
template <typename Fir = ReferenceFir> class ReferenceChain
{
public:
    // As a chain constructed with its defaults, given `settings`, then prepared.
    ReferenceChain(const Settings& settings, double sampleRate)
    {
        // Targets are set before the ramp lengths, so the ramps start idle at the given settings
        // instead of fading in from the defaults.
        apply(Settings());
        apply(settings);

        // Gains fade over 0.2 s and rotation over 0.5 s. At 48000 Hz that is 9600 and 24000 steps.
        const int fadeSteps = (int)std::floor(0.2 * sampleRate);
        const int rotationSteps = (int)std::floor(0.5 * sampleRate);
        lowCutGain.reset(fadeSteps);
        coincidenceGain.reset(fadeSteps);
        rotationSin.reset(rotationSteps);
        rotationCos.reset(rotationSteps);
        orientation.reset(fadeSteps);
        outputFormat.reset(fadeSteps);

        const auto c = kalto::ABConversionChain::designLowCut(sampleRate);
        for (auto& section : sections)
            section.setCoefficients(c);

        const int rate = kalto::ABConversionChain::nearestSupportedRate(sampleRate);
        // Channel 0 has its own table and the other three share one. The returned pointer is
        // dereferenced directly, so the rate must be one with a table, hence nearestSupportedRate.
        for (int ch = 0; ch < 4; ++ch)
            filters[(size_t)ch].initialize(ch == 0 ? *kalto::correctionTableW(rate)
                                                   : *kalto::correctionTableXYZ(rate));
    }

    // What the chain does with new settings, which take effect from its next block.
    void apply(const Settings& s)
    {
        lowCutGain.setTargetValue(s.lowCut ? 1.0f : 0.0f);
        coincidenceGain.setTargetValue(s.coincidence ? 1.0f : 0.0f);

        // Kept in float and in this order, because the bits of the sine and cosine depend on it.
        const float theta = (s.rotationDegrees / 180.0f) * juce::MathConstants<float>::pi;
        rotationCos.setTargetValue(std::cos(theta));
        rotationSin.setTargetValue(std::sin(theta));

        orientation.setTargets(orientationTables()[static_cast<size_t>(s.orientation)]);
        outputFormat.setTargets(outputFormatTables()[static_cast<size_t>(s.outputFormat)]);
    }

    // The order matters: rotation expects X and Y in channels 1 and 2, so it has to run before the
    // output format moves the channels. It turns the axes that orientation has already rearranged.
    void process(juce::AudioBuffer<double>& block)
    {
        lowCut(block);
        sumAndDifference(block);
        coincidence(block);
        orientation.process(block);
        rotation(block);
        outputFormat.process(block);
    }

private:
    static const std::array<GainTable, 3>& orientationTables()
    {
        // Rows are outputs and columns inputs. The first table changes nothing, the second negates
        // Y and Z, and the third swaps X with Z and negates Y.
        static const std::array<GainTable, 3> tables{{
            {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
            {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}}},
            {{{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, -1, 0}, {0, 1, 0, 0}}},
        }};
        return tables;
    }

    static const std::array<GainTable, 2>& outputFormatTables()
    {
        // The second table scales W by the square root of 2 and reorders the channels from W, X,
        // Y, Z to W, Y, Z, X.
        static const std::array<GainTable, 2> tables{{
            {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
            {{{juce::MathConstants<double>::sqrt2, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}}},
        }};
        return tables;
    }

    void copyToScratch(const juce::AudioBuffer<double>& block)
    {
        scratch.setSize(4, block.getNumSamples(), false, false, true);
        for (int ch = 0; ch < 4; ++ch)
        {
            const double* from = block.getReadPointer(ch);
            double* to = scratch.getWritePointer(ch);
            for (int s = 0; s < block.getNumSamples(); ++s)
                to[s] = from[s];
        }
    }

    // out = (1 - g) * out + g * scratch, with one ramp step per sample.
    void mixWithScratch(kalto::RampedValue<float>& gain, juce::AudioBuffer<double>& block)
    {
        double* const* out = block.getArrayOfWritePointers();
        const double* const* other = scratch.getArrayOfReadPointers();
        for (int s = 0; s < block.getNumSamples(); ++s)
        {
            // Drawn once per sample and shared by all four channels. Drawing it inside the channel
            // loop would run the ramp four times too fast. With g = 0.25 the result is 0.75 of the
            // block and 0.25 of the scratch.
            const double g = (double)gain.getNextValue();
            for (int ch = 0; ch < 4; ++ch)
                out[ch][s] = (1.0 - g) * out[ch][s] + g * other[ch][s];
        }
    }

    void lowCutChannels(juce::AudioBuffer<double>& target)
    {
        for (int ch = 0; ch < 4; ++ch)
        {
            // Two sections in series for each channel, each with its own state.
            sections[(size_t)ch].process(target.getWritePointer(ch), target.getNumSamples());
            sections[(size_t)(4 + ch)].process(target.getWritePointer(ch), target.getNumSamples());
        }
    }

    void lowCut(juce::AudioBuffer<double>& block)
    {
        if (lowCutGain.isRamping())
        {
            // While fading, the filtered signal is made in the scratch and the block stays dry, so
            // g = 0 gives the dry signal. When the gain rests at 0 the sections do not run and
            // their state stands still.
            copyToScratch(block);
            lowCutChannels(scratch);
            mixWithScratch(lowCutGain, block);
        }
        else if (lowCutGain.getTargetValue() >= 0.5f)
        {
            lowCutChannels(block);
        }
    }

    static void sumAndDifference(juce::AudioBuffer<double>& block)
    {
        double* const* ch = block.getArrayOfWritePointers();
        for (int s = 0; s < block.getNumSamples(); ++s)
        {
            // All four inputs are read before any is overwritten. The brackets fix the rounding
            // order; inputs of 1, 1, 1, 1 give 4, 0, 0, 0.
            const double a = ch[0][s], b = ch[1][s], c = ch[2][s], d = ch[3][s];
            ch[0][s] = ((a + b) + c) + d;
            ch[1][s] = ((a + b) - c) - d;
            ch[2][s] = ((a - b) + c) - d;
            ch[3][s] = ((a - b) - c) + d;
        }
    }

    static void dcGains(juce::AudioBuffer<double>& block)
    {
        for (int ch = 0; ch < 4; ++ch)
        {
            double* x = block.getWritePointer(ch);
            for (int s = 0; s < block.getNumSamples(); ++s)
            {
                // X, Y and Z are multiplied twice, in separate steps. Merging the factors into one
                // constant would round once instead of twice and could change the last bit.
                x[s] = x[s] * kalto::ABConversionChain::wDcGain;
                if (ch > 0)
                    x[s] = x[s] * kalto::ABConversionChain::xyzDcFactor;
            }
        }
    }

    void filterChannels(juce::AudioBuffer<double>& target)
    {
        for (int ch = 0; ch < 4; ++ch)
            filters[(size_t)ch].process(target.getWritePointer(ch), target.getNumSamples());
    }

    void coincidence(juce::AudioBuffer<double>& block)
    {
        if (coincidenceGain.isRamping())
        {
            // The copy has to be taken before the gains are applied, because both sides of the
            // fade start from the same input. Here g = 0 gives the plain gains and g = 1 the
            // filtered signal.
            copyToScratch(block);
            dcGains(block);
            filterChannels(scratch);
            mixWithScratch(coincidenceGain, block);
        }
        else if (coincidenceGain.getTargetValue() >= 0.5f)
        {
            // Settled on, the filters work in place without a mix. When settled off they are not
            // fed, so their history keeps the samples from the last time they ran.
            filterChannels(block);
        }
        else
        {
            dcGains(block);
        }
    }

    void rotation(juce::AudioBuffer<double>& block)
    {
        const bool ramping = rotationCos.isRamping() || rotationSin.isRamping();
        // A resting sine of exactly zero means no rotation. At 180 degrees the float sine is about
        // -8.7e-8, not zero, so a half turn is still computed.
        if (!ramping && rotationSin.getTargetValue() == 0.0f)
            return;

        double* xs = block.getWritePointer(1);
        double* ys = block.getWritePointer(2);
        for (int s = 0; s < block.getNumSamples(); ++s)
        {
            double c, si;
            if (ramping)
            {
                // Both ramps advance on each sample, even if only one of them is still moving, so
                // the pair stays in step.
                c = (double)rotationCos.getNextValue();
                si = (double)rotationSin.getNextValue();
            }
            else
            {
                c = (double)rotationCos.getTargetValue();
                si = (double)rotationSin.getTargetValue();
            }
            // Both inputs are read first, since the new x would otherwise leak into y. A quarter
            // turn takes x = 1, y = 0 to about x = 0, y = 1.
            const double x = xs[s], y = ys[s];
            xs[s] = c * x - si * y;
            ys[s] = c * y + si * x;
        }
    }

    kalto::RampedValue<float> lowCutGain, coincidenceGain, rotationSin, rotationCos;
    std::array<ReferenceSection, 8> sections; // the first sections of channels 1 to 4, then the second
    std::array<Fir, 4> filters;               // W, X, Y, Z
    ReferenceMatrix<float> orientation;
    // These gains ramp in double and the orientation gains in float. Changing either type changes
    // the rounding, here even of the resting gain for W, the square root of 2.
    ReferenceMatrix<double> outputFormat;
    juce::AudioBuffer<double> scratch;
};
} // namespace testsupport
