#include "core/BinauralFilterCache.h"

namespace kalto
{
BinauralFilterCache::BinauralFilterCache(Reader r) : reader(std::move(r)) {}

std::shared_ptr<const BinauralDecoder> BinauralFilterCache::get(double sampleRate, juce::String& error)
{
    // Held while designing, so takes that ask at once wait for one design rather than each making one.
    std::lock_guard<std::mutex> held(lock);
    if (const auto found = designed.find(sampleRate); found != designed.end())
        return found->second;
    const auto set = reader(sampleRate, error);
    if (set == nullptr)
        return nullptr;
    auto decoder = std::make_shared<const BinauralDecoder>(*set);
    designed.emplace(sampleRate, decoder);
    return decoder;
}
} // namespace kalto
