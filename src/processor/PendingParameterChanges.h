#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kalto
{
// Hands parameter changes from any number of writer threads to the audio thread without a lock.
// Writers store the newest real value and flag it; the audio thread takes the flags at the start
// of a block and applies every flagged value itself, so a ramp is only ever touched by one thread
// and a new matrix table becomes visible all at once.
class PendingParameterChanges
{
public:
    static constexpr int maxParameters = 8;

    // any thread
    void post(int index, float value) noexcept
    {
        values[(std::size_t)index].store(value, std::memory_order_relaxed);
        flags.fetch_or(1u << index, std::memory_order_release);
    }

    // audio thread: calls fn (index, value) for every parameter changed since the last call.
    template <typename Fn> void consume(Fn&& fn) noexcept
    {
        auto pending = flags.exchange(0, std::memory_order_acquire);
        for (int i = 0; pending != 0; ++i, pending >>= 1)
            if ((pending & 1u) != 0)
                fn(i, values[(std::size_t)i].load(std::memory_order_relaxed));
    }

private:
    std::array<std::atomic<float>, maxParameters> values{};
    std::atomic<std::uint32_t> flags{0};
};
} // namespace kalto
