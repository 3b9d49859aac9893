/*
 * Decodes the input as a cache entry twice, first as given and then with its digest appended, and
 * puts each set that comes out through the same checks. A miss is an accepted outcome.
 */
#include "SetCacheCheck.h"

#include "HeadRelatedSetInvariants.h"

#include "io/HeadRelatedSetCache.h"
#include "io/Sha256.h"

namespace
{
juce::String checkEntry(const juce::MemoryBlock& entry)
{
    const auto set = kalto::HeadRelatedSetCache::decode(entry.getData(), entry.getSize(), SetCacheCheck::key);
    if (set == nullptr)
        return {};
    if (auto violated = HeadRelatedSetInvariants::check(*set); violated.isNotEmpty())
        return violated;
    // Comparing whole entries catches anything the decoder overlooks or normalises.
    if (kalto::HeadRelatedSetCache::encode(SetCacheCheck::key, *set) != entry)
        return "an entry that encodes back to other bytes";
    return {};
}
} // namespace

juce::String SetCacheCheck::run(const void* data, std::size_t size)
{
    const juce::MemoryBlock asGiven(data, size);
    if (auto violated = checkEntry(asGiven); violated.isNotEmpty())
        return violated;
    auto digested = asGiven;
    const auto digest = kalto::Sha256::of(data, size);
    // The count leaves out the string's terminating zero, so only the digest's characters are
    // appended.
    digested.append(digest.toRawUTF8(), (size_t)digest.getNumBytesAsUTF8());
    return checkEntry(digested);
}
