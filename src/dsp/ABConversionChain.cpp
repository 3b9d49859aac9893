/*
 * Turns four microphone capsule signals into B-format in place, one part of a block at a time. The
 * process overloads cut a block into parts that fit the scratch buffers and pass each to
 * processPart, which runs the two halves in order. The setters only move ramp targets or the
 * tilt's angles; the stages read these while processing, and a stage that is switched on or off
 * mixes both of its paths while its ramp moves. prepare loads the filter designs and sets the ramp
 * lengths, which reset later reuses. processBypassed is a separate path that touches nothing but
 * its delay lines.
 */
#include "ABConversionChain.h"

#include "CorrectionFilterTables.h"
#include "VectorKernels.h"
#include "Globals.h"

#include <cmath>
#include <cstring>

namespace kalto
{
namespace
{
// Blocks processed before the first prepare run in parts of this length, so that even an
// unprepared chain never allocates while processing.
constexpr int unpreparedBlockLength = 1024;

// The low-cut's corner frequency, and the fade and rotation ramp lengths in seconds.
constexpr double lowCutCornerHz = 16.2;
constexpr double fadeSeconds = 0.2;
constexpr double rotationSeconds = 0.5;

// What a rate without correction tables loads.
const std::vector<double> unitImpulse = []
{
    std::vector<double> table(correctionFilterTaps, 0.0);
    table[0] = 1.0;
    return table;
}();

using Table = std::initializer_list<std::initializer_list<double>>;

// Rows are output channels, columns input channels, both W, X, Y, Z.
const Table orientationTables[] = {
    // Upright
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
    // UpsideDown: a half turn about the front axis
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}},
    // Endfire: the microphone's axis points to the front
    {{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, -1, 0}, {0, 1, 0, 0}},
};

constexpr double sqrt2 = juce::MathConstants<double>::sqrt2;

// Indexed by the value of OutputFormat. FuMa carries W 3 dB lower than ambiX does, hence the
// factor sqrt(2); the ambiX rows also reorder, so output channel 1 takes input column 2, which is
// Y.
const Table outputFormatTables[] = {
    // FuMa: W, X, Y, Z
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
    // ambiX: sqrt(2) W, Y, Z, X
    {{sqrt2, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}},
};

// A fade between a stage's two paths: per sample g = gain.getNextValue(), then for each channel
// in [firstChannel, firstChannel + numChannels) out = (1 - g) * out + g * other. The gains are
// taken a run at a time so the mix itself runs over whole channels.
void crossfade(RampedValue<float>& gain, juce::AudioBuffer<double>& block,
               const juce::AudioBuffer<double>& other, int firstChannel = 0, int numChannels = 4) noexcept
{
    // Every channel needs the same gain for a given sample, but reading the ramp advances it, so
    // the gains of a run are stored first and then applied to each channel. A block of 600 samples
    // takes runs of 256, 256 and 88.
    constexpr int runLength = 256;
    double g[runLength];
    const int n = block.getNumSamples();
    auto ramp = gain; // a local copy keeps the ramp's state in registers

    for (int start = 0; start < n; start += runLength)
    {
        const int length = juce::jmin(runLength, n - start);
        for (int s = 0; s < length; ++s)
            g[s] = (double)ramp.getNextValue();

        for (int ch = firstChannel; ch < firstChannel + numChannels; ++ch)
        {
            double* out = block.getWritePointer(ch, start);
            const double* in = other.getReadPointer(ch, start);
            for (int s = 0; s < length; ++s)
                out[s] = (1.0 - g[s]) * out[s] + g[s] * in[s];
        }
    }
    // Writes the advanced copy back; without this the next block would start the fade again from
    // the same point.
    gain = ramp;
}
} // namespace

ABConversionChain::ABConversionChain()
{
    // The latency is a fixed number of samples at every rate, so the delay lines get their size
    // once here and prepare only clears them. setSize leaves new memory unset, so the clearing
    // below is needed.
    delayBuffer.setSize(4, latencySamples);
    delayBufferFloat.setSize(4, latencySamples);
    delayBuffer.clear();
    delayBufferFloat.clear();

    for (auto& scratch : scratchBuffer)
        scratch.setSize(4, unpreparedBlockLength);
    doubleBuffer.setSize(4, unpreparedBlockLength);
    orientationMatrix.prepare(unpreparedBlockLength, 0);
    outputFormatMatrix.prepare(unpreparedBlockLength, 0);
    preparedBlockLength = unpreparedBlockLength;

    // With every ramp still of length 0 the defaults take effect at once.
    setSettings(Settings());
}

//==============================================================================
void ABConversionChain::setSettings(const Settings& settings) noexcept
{
    setLowCut(settings.lowCut);
    setCoincidence(settings.coincidence);
    setRotation(settings.rotationDegrees);
    setOrientation(settings.orientation);
    setOutputFormat(settings.outputFormat);
    setTilt(settings.pitchDegrees, settings.rollDegrees);
}

void ABConversionChain::setLowCut(bool on) noexcept
{
    lowCutGain.setTargetValue(on ? 1.0f : 0.0f);
}

void ABConversionChain::setCoincidence(bool on) noexcept
{
    for (auto& gain : coincidenceGain)
        gain.setTargetValue(on ? 1.0f : 0.0f);
}

void ABConversionChain::setRotation(float degrees) noexcept
{
    // A turn of 90 degrees gives a cosine near 0 and a sine of 1, so processRotation makes x = -y
    // and y = x: a source at the front (+X) moves to +Y.
    const float theta = (degrees / 180.0f) * juce::MathConstants<float>::pi;
    rotationCos.setTargetValue(std::cos(theta));
    rotationSin.setTargetValue(std::sin(theta));
}

void ABConversionChain::setTilt(double pitchDegrees, double rollDegrees) noexcept
{
    tilt.setAngles(pitchDegrees, rollDegrees);
}

void ABConversionChain::setOrientation(Orientation orientation) noexcept
{
    // The enumeration's values are row numbers of the table, so the two must keep the same order.
    // A negative value would turn into a huge index, which lets the one comparison below reject
    // both ends of the range.
    const auto index = static_cast<std::size_t>(orientation);
    if (index < std::size(orientationTables))
        orientationMatrix.setTargets(orientationTables[index]);
}

void ABConversionChain::setOutputFormat(OutputFormat format) noexcept
{
    const auto index = static_cast<std::size_t>(format);
    if (index < std::size(outputFormatTables))
        outputFormatMatrix.setTargets(outputFormatTables[index]);
}

//==============================================================================
int ABConversionChain::nearestSupportedRate(double sampleRate)
{
    // The strict comparison in the loop keeps the earlier of two equally near rates, so the lower
    // one wins a tie only while the list is in ascending order.
    int best = Globals::supportedSampleRates.front();
    double bestDistance = std::abs(sampleRate - best);
    for (int rate : Globals::supportedSampleRates)
    {
        const double distance = std::abs(sampleRate - rate);
        if (distance < bestDistance)
        {
            best = rate;
            bestDistance = distance;
        }
    }
    return best;
}

std::array<double, 5> ABConversionChain::designLowCut(double sampleRate)
{
    // Second-order Butterworth high-pass by the bilinear transform with pre-warping.
    constexpr double piTimesCorner = juce::MathConstants<double>::pi * lowCutCornerHz;
    // Pre-warping puts the corner exactly at the wanted frequency despite the bilinear transform's
    // bending of the frequency axis. At 48 kHz n is about 0.00106, so the poles lie very close to
    // 1 and small coefficient errors matter.
    const double n = std::tan(piTimesCorner / sampleRate);
    const double n2 = n * n;
    const double t = n * juce::MathConstants<double>::sqrt2;
    const double c = 1.0 / ((t + 1.0) + n2);
    // b0 + b1 + b2 is c - 2c + c = 0, so a constant input is removed entirely. Rounding to single
    // precision keeps this, since doubling a value is exact in both precisions.
    const double b0 = c;
    const double b1 = -2.0 * c;
    const double b2 = c;
    const double a1 = (n2 - 1.0) * (c + c);
    const double a2 = ((1.0 - t) + n2) * c;
    std::array<double, 5> coefficients{b0, b1, b2, a1, a2};

    // Up to 192 kHz the coefficients are rounded to single precision, so that the output at those
    // rates stays bit for bit what it has always been. Above, that rounding would move the filter
    // (6.8 and 7.9 dB down at 16.2 Hz instead of 6 at 352.8 and 384 kHz, and up to 1.6 dB of boost
    // near 33 Hz, so that switching the low-cut on would raise the bass): there the coefficients
    // stay in double precision.
    if (sampleRate <= singlePrecisionLowCutMaxRate)
        for (auto& coefficient : coefficients)
            coefficient = static_cast<double>(static_cast<float>(coefficient));
    return coefficients;
}

void ABConversionChain::prepare(double sampleRate, int maximumBlockLength)
{
    // At least 1, because the process loops advance by the prepared length and would never end
    // with a step of 0.
    const int maxBlock = juce::jmax(1, maximumBlockLength);
    fadeSteps = (int)std::floor(fadeSeconds * sampleRate);
    rotationSteps = (int)std::floor(rotationSeconds * sampleRate);

    for (auto& scratch : scratchBuffer)
        scratch.setSize(4, maxBlock);
    doubleBuffer.setSize(4, maxBlock);

    // Resetting a ramp sets its new length and puts it at its target, so settings made before
    // prepare are in force from the first sample instead of fading in.
    lowCutGain.reset(fadeSteps);
    for (auto& gain : coincidenceGain)
        gain.reset(fadeSteps);

    for (int ch = 0; ch < 4; ++ch)
    {
        lowCutStage1[(size_t)ch].resetState();
        lowCutStage2[(size_t)ch].resetState();
    }

    rotationSin.reset(rotationSteps);
    rotationCos.reset(rotationSteps);

    orientationMatrix.prepare(maxBlock, fadeSteps);
    outputFormatMatrix.prepare(maxBlock, fadeSteps);

    // lastSampleRate starts at 0, so the first prepare gets in here. It is stored as a float:
    // common rates such as 44100 are exact, but 44100.1 is not, so it compares unequal at every
    // call and reloads the tables.
    if ((double)lastSampleRate != sampleRate)
    {
        lastSampleRate = (float)sampleRate;
        loadTables(sampleRate);
    }

    delayBuffer.clear();
    delayBufferFloat.clear();
    preparedBlockLength = maxBlock;
}

void ABConversionChain::loadTables(double sampleRate)
{
    const auto c = designLowCut(sampleRate);
    // Both stages get the same design. Each section is 3 dB down at the corner, so the two in
    // series are 6 dB down there and fall at 24 dB per octave below it.
    for (auto* stage : {&lowCutStage1, &lowCutStage2})
        for (auto& section : *stage)
            section.setCoefficients(c[0], c[1], c[2], c[3], c[4]);

    // The low-cut above is designed for the actual rate, while the correction tables exist only
    // for certain rates and come from the nearest one.
    const int rate = nearestSupportedRate(sampleRate);
    xyzTable = correctionTableXYZ(rate);
    wTable = correctionTableW(rate);
    // Each pointer falls back on its own, so neither is null after the first load. unitImpulse
    // lives as long as the program, so keeping its address is fine.
    if (xyzTable == nullptr)
        xyzTable = &unitImpulse;
    if (wTable == nullptr)
        wTable = &unitImpulse;

    for (auto& filter : xyzFilters)
        filter.initialize(*xyzTable);
    wFilter.initialize(*wTable);
}

void ABConversionChain::reset() noexcept
{
    for (int ch = 0; ch < 4; ++ch)
    {
        lowCutStage1[(size_t)ch].resetState();
        lowCutStage2[(size_t)ch].resetState();
    }

    // Reloading the same table clears a filter's history and allocates nothing.
    if (wTable != nullptr)
    {
        // loadTables sets both table pointers together, so the test of wTable covers xyzTable too.
        // Before the first prepare both are null and there is nothing to reload.
        for (auto& filter : xyzFilters)
            filter.initialize(*xyzTable);
        wFilter.initialize(*wTable);
    }

    // Uses the step counts stored by prepare, so later changes keep their fade lengths; before
    // prepare these are 0 and changes stay immediate.
    lowCutGain.reset(fadeSteps);
    for (auto& gain : coincidenceGain)
        gain.reset(fadeSteps);
    rotationSin.reset(rotationSteps);
    rotationCos.reset(rotationSteps);
    orientationMatrix.resetRamps(fadeSteps);
    outputFormatMatrix.resetRamps(fadeSteps);

    delayBuffer.clear();
    delayBufferFloat.clear();
}

//==============================================================================
void ABConversionChain::process(juce::AudioBuffer<double>& buffer, PartListener* listener) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 4)
        return;

    if (numSamples <= preparedBlockLength)
    {
        processPart(buffer, listener);
        return;
    }

    // A block longer than the prepared length runs in parts; the buffer only refers to the
    // caller's memory, so nothing is allocated.
    for (int start = 0; start < numSamples; start += preparedBlockLength)
    {
        // With a prepared length of 512, a block of 1200 samples runs as parts of 512, 512 and
        // 176. Filter histories and ramps carry over from part to part, so the cuts leave no seam.
        const int length = juce::jmin(preparedBlockLength, numSamples - start);
        juce::AudioBuffer<double> part(buffer.getArrayOfWritePointers(), 4, start, length);
        processPart(part, listener);
    }
}

void ABConversionChain::process(juce::AudioBuffer<float>& buffer, PartListener* listener) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 4)
        return;

    // An empty block still makes one (empty) part, so a listener sees every block.
    const int partLength = juce::jmin(preparedBlockLength, doubleBuffer.getNumSamples());
    // The test for start == 0 lets an empty block in once; the break at the end then leaves the
    // loop. Any other block gets parts of at least one sample.
    for (int start = 0; start == 0 || start < numSamples; start += partLength)
    {
        const int length = juce::jmin(partLength, numSamples - start);
        // Refers to the memory of doubleBuffer, so no allocation happens here. The part length is
        // limited by both this buffer and the prepared length, because the stages copy the part
        // into their scratch buffers.
        juce::AudioBuffer<double> work(doubleBuffer.getArrayOfWritePointers(), 4, 0, length);

        for (int ch = 0; ch < 4; ++ch)
        {
            const float* in = buffer.getReadPointer(ch, start);
            double* out = work.getWritePointer(ch);
            for (int i = 0; i < length; ++i)
                out[i] = (double)in[i];
        }

        processPart(work, listener);

        for (int ch = 0; ch < 4; ++ch)
        {
            const double* in = work.getReadPointer(ch);
            float* out = buffer.getWritePointer(ch, start);
            for (int i = 0; i < length; ++i)
                out[i] = (float)in[i];
        }

        if (length == 0)
            break;
    }
}

void ABConversionChain::processPart(juce::AudioBuffer<double>& part, PartListener* listener) noexcept
{
    // Must come before the first half, which overwrites the part in place; here it still holds the
    // raw capsule signals.
    if (listener != nullptr)
        listener->chainInput(part);

    processFirstHalf(part);
    processSecondHalf(part);

    if (listener != nullptr)
        listener->chainOutput(part);
}

void ABConversionChain::processFirstHalf(juce::AudioBuffer<double>& part) noexcept
{
    processLowCut(part);
    // Mixes all four capsules, so it has to finish before the second half can touch Y and Z, and
    // after the low-cut, which works on the capsule signals.
    processSumAndDifference(part);
    processCoincidence(part, 0);
}

void ABConversionChain::processSecondHalf(juce::AudioBuffer<double>& part) noexcept
{
    processCoincidence(part, 1);
    orientationMatrix.process(part);
    // Levelling turns the sound field in space, so only the directional channels X, Y and Z take
    // part and W stays as it is.
    tilt.process(part.getWritePointer(1), part.getWritePointer(2), part.getWritePointer(3),
                 part.getNumSamples());
    processRotation(part);
    // Has to be last: the tilt and the rotation take channels 1 to 3 as X, Y and Z, but after the
    // ambiX matrix these hold Y, Z and X.
    outputFormatMatrix.process(part);
}

void ABConversionChain::processLowCut(juce::AudioBuffer<double>& block) noexcept
{
    const int n = block.getNumSamples();

    if (lowCutGain.isRamping())
    {
        // This scratch buffer is also used by processCoincidence for half 0. That works because
        // both run one after the other within the first half; the second half must keep to
        // scratchBuffer[1].
        auto& scratch = scratchBuffer[0];
        for (int ch = 0; ch < 4; ++ch)
            scratch.copyFrom(ch, 0, block, ch, 0, n);

        juce::DoubleIIRFilter::processCascades(lowCutStage1.data(), lowCutStage2.data(),
                                               scratch.getArrayOfWritePointers(), n);
        // The block is still unfiltered here and the scratch copy is filtered, so a gain of 0.25
        // gives 0.75 of the plain signal and 0.25 of the low-cut one.
        crossfade(lowCutGain, block, scratch);
    }
    else if (lowCutGain.getTargetValue() >= 0.5f)
    {
        juce::DoubleIIRFilter::processCascades(lowCutStage1.data(), lowCutStage2.data(),
                                               block.getArrayOfWritePointers(), n);
    }
}

void ABConversionChain::processSumAndDifference(juce::AudioBuffer<double>& block) noexcept
{
    VectorKernels::sumAndDifference(block.getWritePointer(0), block.getWritePointer(1),
                                    block.getWritePointer(2), block.getWritePointer(3),
                                    block.getNumSamples());
}

void ABConversionChain::applyDcGains(juce::AudioBuffer<double>& block, int firstChannel,
                                     int numChannels) noexcept
{
    const int n = block.getNumSamples();
    for (int ch = firstChannel; ch < firstChannel + numChannels; ++ch)
    {
        // W ends up scaled by about 0.188 and X, Y and Z by about 0.461, the product of both
        // constants. Folding the two multiplications into one could change the last bits of the
        // output.
        juce::FloatVectorOperations::multiply(block.getWritePointer(ch), wDcGain, n);
        if (ch > 0)
            juce::FloatVectorOperations::multiply(block.getWritePointer(ch), xyzDcFactor, n);
    }
}

void ABConversionChain::processCoincidence(juce::AudioBuffer<double>& block, int half) noexcept
{
    const int n = block.getNumSamples();
    // Half 0 covers channels 0 and 1, half 1 channels 2 and 3. The ramp, the scratch buffer and
    // the filters picked below belong to that half alone, which is what lets the halves overlap on
    // two threads.
    const int first = 2 * half;
    auto& gain = coincidenceGain[half];

    // The filter of channel ch: W's, then X's, Y's and Z's.
    const auto filter = [this](int ch) -> juce::FIRFilter<double, correctionFilterTaps>&
    { return ch == 0 ? wFilter : xyzFilters[(size_t)(ch - 1)]; };

    if (gain.isRamping())
    {
        // The copy has to be taken before applyDcGains scales the block in place, so that both
        // paths start from the same input. The filtered copy is the path for a gain of 1.
        auto& scratch = scratchBuffer[half];
        for (int ch = first; ch < first + 2; ++ch)
            scratch.copyFrom(ch, 0, block, ch, 0, n);

        applyDcGains(block, first, 2);

        for (int ch = first; ch < first + 2; ++ch)
            filter(ch).processSamples(scratch.getWritePointer(ch), n);

        crossfade(gain, block, scratch, first, 2);
    }
    else if (gain.getTargetValue() >= 0.5f)
    {
        // The ramp's target is exactly 0 or 1, so the 0.5 threshold only tells the two apart. The
        // filters already contain the level of this path, so no plain gains are applied.
        for (int ch = first; ch < first + 2; ++ch)
            filter(ch).processSamples(block.getWritePointer(ch), n);
    }
    else
    {
        applyDcGains(block, first, 2);
    }
}

void ABConversionChain::processRotation(juce::AudioBuffer<double>& block) noexcept
{
    double* x = block.getWritePointer(1);
    double* y = block.getWritePointer(2);
    const int n = block.getNumSamples();

    if (rotationCos.isRamping() || rotationSin.isRamping())
    {
        for (int s = 0; s < n; ++s)
        {
            const double c = (double)rotationCos.getNextValue();
            const double si = (double)rotationSin.getNextValue();
            // Both old values are kept because the update is in place: the new y still needs the x
            // from before this sample's rotation.
            const double xs = x[s], ys = y[s];
            x[s] = c * xs - si * ys;
            y[s] = c * ys + si * xs;
        }
    }
    else if (rotationSin.getTargetValue() != 0.0f)
    {
        // At 0 degrees the sine is exactly 0 and a settled rotation is skipped. A half turn still
        // gets here, because the single-precision sine of pi is about -8.7e-8 and not 0; rounding
        // small sines to 0 would lose that turn.
        const double c = (double)rotationCos.getTargetValue();
        const double si = (double)rotationSin.getTargetValue();
        for (int s = 0; s < n; ++s)
        {
            const double xs = x[s], ys = y[s];
            x[s] = c * xs - si * ys;
            y[s] = c * ys + si * xs;
        }
    }
}

//==============================================================================
template <typename SampleType>
void ABConversionChain::delayByLatency(juce::AudioBuffer<SampleType>& block,
                                       juce::AudioBuffer<SampleType>& delayLine) noexcept
{
    constexpr int L = latencySamples;
    const int n = block.getNumSamples();

    // Unlike process, this also handles blocks with fewer than four channels; channels past the
    // fourth are left as they are.
    for (int ch = 0; ch < juce::jmin(block.getNumChannels(), delayLine.getNumChannels()); ++ch)
    {
        SampleType* io = block.getWritePointer(ch);
        SampleType* line = delayLine.getWritePointer(ch);
        SampleType tail[L];

        if (n >= L)
        {
            // The newest samples are saved first, as the move overwrites them. With L = 32 and n =
            // 48, inputs 16 to 47 go to tail, inputs 0 to 15 move to 32 to 47, the old line fills
            // 0 to 31, and tail becomes the new line.
            std::memcpy(tail, io + (n - L), sizeof(tail));
            std::memmove(io + L, io, sizeof(SampleType) * (size_t)(n - L));
            std::memcpy(io, line, sizeof(tail));
            std::memcpy(line, tail, sizeof(tail));
        }
        else
        {
            // A block shorter than the latency: the oldest n delayed samples go out and the line
            // moves up by n.
            std::memcpy(tail, io, sizeof(SampleType) * (size_t)n);
            std::memcpy(io, line, sizeof(SampleType) * (size_t)n);
            // With n = 10, the line's first 10 samples have gone out, the other 22 move to the
            // front and the 10 new ones follow at index 22, so the line stays ordered from oldest
            // to newest. The ranges overlap, hence memmove.
            std::memmove(line, line + n, sizeof(SampleType) * (size_t)(L - n));
            std::memcpy(line + (L - n), tail, sizeof(SampleType) * (size_t)n);
        }
    }
}

void ABConversionChain::processBypassed(juce::AudioBuffer<double>& block) noexcept
{
    delayByLatency(block, delayBuffer);
}

void ABConversionChain::processBypassed(juce::AudioBuffer<float>& block) noexcept
{
    delayByLatency(block, delayBufferFloat);
}
} // namespace kalto
