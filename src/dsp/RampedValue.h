#pragma once

namespace kalto
{
// A value that moves linearly from where it is to a new target over a fixed number of steps.
// The arithmetic runs in the precision of T. Owned and advanced by one thread (the audio thread
// once processing has started); other threads hand their changes over through the processor.
template <typename T> class RampedValue
{
public:
    RampedValue() = default;

    void reset(int steps) noexcept
    {
        stepsToTarget = steps;
        currentValue = targetValue;
        countdown = 0;
    }

    void setTargetValue(T newTarget) noexcept
    {
        if (newTarget == targetValue)
            return;

        targetValue = newTarget;
        countdown = stepsToTarget;

        if (countdown <= 0)
            currentValue = newTarget;
        else
            step = (newTarget - currentValue) / (T)countdown;
    }

    T getNextValue() noexcept
    {
        if (countdown <= 0)
            return targetValue;

        --countdown;
        currentValue += step;
        return currentValue;
    }

    bool isRamping() const noexcept { return countdown > 0; }
    T getTargetValue() const noexcept { return targetValue; }
    T getCurrentValue() const noexcept { return currentValue; }

private:
    T currentValue{};
    T targetValue{};
    T step{};
    int countdown = 0;
    int stepsToTarget = 0;
};
} // namespace kalto
