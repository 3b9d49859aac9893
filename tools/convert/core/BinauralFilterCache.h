#pragma once

#include "core/BinauralDecoder.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace kalto
{
// One head-related set's binaural filters, read and designed once per sample rate and then shared,
// immutable, by every take of a run: reading and resampling the set and designing from it cost as
// much as rendering minutes of audio. Safe to use from takes converted in parallel.
class BinauralFilterCache
{
public:
    // Reads the set at a rate: nullptr with a one-line reason when it cannot.
    using Reader =
        std::function<std::shared_ptr<const HeadRelatedSet>(double sampleRate, juce::String& error)>;

    explicit BinauralFilterCache(Reader reader);

    // nullptr with the reader's reason when the set cannot be read; a failure is not remembered.
    std::shared_ptr<const BinauralDecoder> get(double sampleRate, juce::String& error);

private:
    Reader reader;
    std::mutex lock;
    std::map<double, std::shared_ptr<const BinauralDecoder>> designed;
};
} // namespace kalto
