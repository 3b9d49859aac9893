#include "core/BinauralFilterCache.h"

#include "core/BinauralStage.h"

#include <thread>

namespace kalto
{
BinauralFilterCache::BinauralFilterCache(Reader r) : reader(std::move(r)) {}

std::shared_ptr<const BinauralDecoder> BinauralFilterCache::get(double sampleRate, juce::String& error)
{
    // Held while designing, so takes that ask at once wait for one design rather than each making one.
    std::lock_guard<std::mutex> held(lock);
    if (const auto found = designed.find(sampleRate); found != designed.end())
        return found->second;
    // FFTW plans the design's and the render's transforms while the set is read, which is mostly
    // spent in libmysofa on one core.
    std::thread planning([sampleRate] { BinauralStage::planAhead(sampleRate); });
    struct Joined
    {
        std::thread& thread;
        ~Joined() { thread.join(); }
    } joined{planning}; // however this call ends
    const auto set = reader(sampleRate, error);
    if (set == nullptr)
        return nullptr;
    auto decoder = std::make_shared<const BinauralDecoder>(*set);
    designed.emplace(sampleRate, decoder);
    return decoder;
}
} // namespace kalto
