#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

namespace juce
{
// Condenses each block of one channel into a level (running mean square, a power), a peak
// magnitude with hold and release, and a 2.5-second maximum hold. The audio thread updates the
// values per block; the editor's timer reads them and, when blocks stop arriving, lets them fall
// by wall-clock time itself.
//
// Every field that both threads touch is a relaxed atomic: each side only needs whole values and
// uses the latest it sees. The stall count is changed with read-modify-write operations so that
// neither side loses the other's additions.
//
// Most fields have one writer: prepare sets the constants, the audio thread the running state and
// the hold, the editor the enabled flag and its reading times. Four keep two writers, because the
// meter behaviour asks for it: the reader lets peakValue and levelValue fall while no blocks arrive
// and the next block carries on from the fallen peak (a copy of the reader's own would make the
// peak jump back up when audio resumes); stallCount is counted down by blocks and up by wall-clock
// time, and stalled is set by the reader and cleared by the next block. enable() also zeroes
// msState, levelValue and peakValue from the editor, so that a reopened editor starts from 0 even
// while no blocks arrive.
template <typename SampleType> class MeterDSP
{
public:
    using MillisecondClock = std::function<uint32_t()>;

    MeterDSP() = default;

    // message thread, before the meter is shared with the audio thread: replaces the wrapping
    // 32-bit millisecond counter (the framework's by default), so tests can drive the stall logic.
    void setMillisecondClock(MillisecondClock newClock) { clock = std::move(newClock); }

    // message thread, or the audio thread between blocks
    void prepare(double sampleRate, int maximumBlockLength) noexcept
    {
        const int rate = (int)sampleRate;
        rateHz.store(rate, relaxed);
        blockLength.store(maximumBlockLength, relaxed);

        const double d = -40.0 / (double)rate;
        msCoefficient = d > -100.0 ? std::pow(10.0, 0.05 * d) : 0.0;
        holdSamples = (int)(2.5f * (float)rate);
        peakDecayPerBlock = std::pow(10.0f, ((float)maximumBlockLength / (float)rate) * -1.5f);
        peakFallDbPerSecond.store(30.0f, relaxed);
        levelFallDbPerSecond.store(40.0f, relaxed);

        const auto now = clock();
        lastPeakTimeMs.store(now, relaxed);
        lastLevelTimeMs.store(now, relaxed);
    }

    // audio thread: one block of one channel. A negative or missing channel only does the stall
    // bookkeeping.
    void process(const AudioBuffer<SampleType>& buffer, int channel) noexcept
    {
        if (!enabled.load(relaxed))
            return;

        const int n = buffer.getNumSamples();

        if (stalled.load(relaxed))
        {
            stalled.store(false, relaxed);
            stallCount.store(0, relaxed);
        }
        else
        {
            stallCount.fetch_sub(n, relaxed);
        }

        if (channel < 0 || channel >= buffer.getNumChannels())
            return;

        updateLevel(buffer.getReadPointer(channel), n);

        // The framework's min/max search; a block marked silent, or an empty one, reads as 0.
        const float magnitude = (float)buffer.getMagnitude(channel, 0, n);
        const float peak = updatePeak(magnitude);
        updateHold(magnitude, peak, n);
    }

    // message thread: resets the level and the peak; the hold and the counters stay.
    void enable() noexcept
    {
        msState.store(0.0, relaxed);
        levelValue.store(0.0f, relaxed);
        peakValue.store(0.0f, relaxed);
        enabled.store(true, relaxed);
    }

    // message thread
    void disable() noexcept { enabled.store(false, relaxed); }

    // message thread: the peak amplitude, falling by wall-clock time once audio has stalled.
    float readPeak() noexcept
    {
        const auto now = clock();
        const float dt = secondsSince(lastPeakTimeMs.load(relaxed), now);
        const int elapsed = (int)((float)rateHz.load(relaxed) * dt);
        const int count = stallCount.fetch_add(elapsed, relaxed) + elapsed;
        lastPeakTimeMs.store(now, relaxed);

        const int limit = 2 * blockLength.load(relaxed);
        if (count >= limit)
        {
            stallCount.store(limit, relaxed);
            stalled.store(true, relaxed);
            const float fallen = fall(peakValue.load(relaxed), dt * peakFallDbPerSecond.load(relaxed));
            peakValue.store(fallen, relaxed);
            return fallen;
        }

        return jlimit(0.0f, 1.0f, peakValue.load(relaxed));
    }

    // message thread: the 2.5-second maximum amplitude.
    float readHold() const noexcept { return jlimit(0.0f, 1.0f, holdValue.load(relaxed)); }

    // message thread: the level (a power), falling by wall-clock time while audio is stalled.
    float readLevel() noexcept
    {
        const auto now = clock();

        if (stalled.load(relaxed))
        {
            const float dt = secondsSince(lastLevelTimeMs.load(relaxed), now);
            stallCount.fetch_add((int)((float)rateHz.load(relaxed) * dt), relaxed);
            lastLevelTimeMs.store(now, relaxed);
            const float fallen = fall(levelValue.load(relaxed), dt * levelFallDbPerSecond.load(relaxed));
            levelValue.store(fallen, relaxed);
            return fallen;
        }

        lastLevelTimeMs.store(now, relaxed);
        return jlimit(0.0f, 1.0f, levelValue.load(relaxed));
    }

    // Snapshots for tests and the editor (any thread).
    bool isEnabled() const noexcept { return enabled.load(relaxed); }
    bool isStalled() const noexcept { return stalled.load(relaxed); }
    int getStallCount() const noexcept { return stallCount.load(relaxed); }
    float getPeakValue() const noexcept { return peakValue.load(relaxed); }
    float getLevelValue() const noexcept { return levelValue.load(relaxed); }
    float getHoldValue() const noexcept { return holdValue.load(relaxed); }
    // audio thread (or a test after processing)
    double getMsCoefficient() const noexcept { return msCoefficient; }
    float getPeakDecayPerBlock() const noexcept { return peakDecayPerBlock; }
    int getHoldSamples() const noexcept { return holdSamples; }

private:
    static constexpr auto relaxed = std::memory_order_relaxed;
    static_assert(std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free &&
                      std::atomic<int>::is_always_lock_free,
                  "the audio thread must never wait on a meter field");

    static float secondsSince(uint32_t then, uint32_t now) noexcept
    {
        // The counter wraps; the difference read as signed stays right across the wrap.
        return (float)(int32_t)(now - then) / 1000.0f;
    }

    // Applies a fall of dB decibels (of amplitude); 100 dB or more silences the value.
    static float fall(float value, float dB) noexcept
    {
        return (float)((double)value * (dB < 100.0f ? std::pow(10.0, -0.05 * (double)dB) : 0.0));
    }

    void updateLevel(const SampleType* samples, int n) noexcept
    {
        const double g = 1.0 - msCoefficient;
        double state = msState.load(relaxed);
        double highest = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const double x = (double)samples[i];
            state = (x * x - state) * g + state;
            if (state > highest)
                highest = state;
        }

        msState.store(state, relaxed);
        levelValue.store((float)highest, relaxed);
    }

    // Returns the peak after this block's update.
    float updatePeak(float magnitude) noexcept
    {
        const float peak = peakValue.load(relaxed);
        const float decayed = peak * peakDecayPerBlock;

        if (magnitude > decayed)
        {
            peakValue.store(magnitude, relaxed);
            peakHoldCount = 0;
            return magnitude;
        }

        if ((double)peakHoldCount > 0.15 * (double)rateHz.load(relaxed))
        {
            // Below 1e-05 the peak stays where it is rather than creeping towards denormals.
            if ((double)peak > 1e-05)
            {
                peakValue.store(decayed, relaxed);
                return decayed;
            }
            return peak;
        }

        // The hold counts prepared block lengths, whatever this block's length.
        peakHoldCount += blockLength.load(relaxed);
        return peak;
    }

    void updateHold(float magnitude, float peak, int n) noexcept
    {
        if (magnitude >= holdValue.load(relaxed))
        {
            holdValue.store(magnitude, relaxed);
            holdCount = 0;
            return;
        }

        holdCount += n;
        if (holdCount > holdSamples)
        {
            // When the peak equals the magnitude the count stays over the limit, so the next
            // block sets the hold again.
            if (peak > magnitude)
            {
                holdValue.store(peak, relaxed);
                holdCount = 0;
            }
            else
            {
                holdValue.store(magnitude, relaxed);
            }
        }
    }

    double msCoefficient = 0.0;
    std::atomic<double> msState{0.0};
    std::atomic<float> levelValue{0.0f};
    std::atomic<float> peakValue{0.0f};
    float peakDecayPerBlock = 0.0f;
    int peakHoldCount = 0;
    std::atomic<float> holdValue{0.0f};
    int holdCount = 0;
    int holdSamples = 0;
    std::atomic<bool> enabled{false};
    std::atomic<int> rateHz{0};
    std::atomic<int> blockLength{0};
    std::atomic<int> stallCount{0};
    std::atomic<uint32_t> lastPeakTimeMs{0};
    std::atomic<uint32_t> lastLevelTimeMs{0};
    std::atomic<float> peakFallDbPerSecond{0.0f};
    std::atomic<float> levelFallDbPerSecond{0.0f};
    std::atomic<bool> stalled{false};

    MillisecondClock clock = &Time::getMillisecondCounter;

    JUCE_DECLARE_NON_COPYABLE(MeterDSP)
};
} // namespace juce
