#pragma once

#include "core/HeadRelatedSet.h"

#include <memory>

namespace kalto
{
// Head-related sets as SofaReader last read them, kept on disk between runs: libmysofa's parse of
// a dense set takes most of a headphone render's start (0.08 s of the default set's 0.1 s here),
// and a recordist renders take after take, run after run, through the same set. An entry holds
// its key (which names the set file's contents, the rate and whatever else the read depended on)
// and a SHA-256 of itself, so a damaged, cut-short or foreign entry is a miss, never a wrong set.
// Entries are written whole under a temporary name and renamed into place; a folder that cannot
// be written only costs the next run the read. Any thread; entries are files, so processes may
// share the folder.
class HeadRelatedSetCache
{
public:
    // $XDG_CACHE_HOME/kalto-convert/head-related-sets, else ~/.cache/...; no folder (a cache that
    // keeps nothing) when neither variable names an absolute path.
    static juce::File defaultFolder();

    explicit HeadRelatedSetCache(juce::File folder);

    // The set stored under key, or nullptr; its file name and checksum are left for the caller.
    std::shared_ptr<HeadRelatedSet> find(const juce::String& key) const;
    // Best effort: a failure is silent.
    void store(const juce::String& key, const HeadRelatedSet& set) const;

    // An entry's bytes, and a set back from them when they are an intact entry for key.
    static juce::MemoryBlock encode(const juce::String& key, const HeadRelatedSet& set);
    static std::shared_ptr<HeadRelatedSet> decode(const void* data, size_t size, const juce::String& key);

    juce::File entryFor(const juce::String& key) const;

    // Larger files are not entries: they are not read.
    static constexpr juce::int64 largestEntry = 64 * 1024 * 1024;

private:
    juce::File folder;
};
} // namespace kalto
