#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalto
{
// The project state the host stores for an instance: a little-endian magic number, the length of
// the XML text, the state tree as one line of XML without declaration, and a terminating zero.
// Stateless: any thread may use it.
struct StateBlob
{
    static constexpr juce::uint32 magic = 0x21324356;

    // Deeper XML, or XML with a document type definition, is ignored like malformed text: the
    // framework's parser would recurse through it on the restoring thread's stack. Our own state
    // is two levels deep.
    static constexpr int maxNestingDepth = 256;

    // Replaces the block's content with the blob of a state tree.
    static void write(const juce::ValueTree& state, juce::MemoryBlock& destData);

    // The tree a blob carries, or an invalid tree when the blob is unusable.
    static juce::ValueTree read(const void* data, int sizeInBytes);

    // The XML text of a tree as the blob stores it.
    static juce::String toXmlText(const juce::ValueTree& state);
};
} // namespace kalto
