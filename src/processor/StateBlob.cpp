/*
 * Turns a state tree into the byte blob a host keeps, and back. Writing renders the tree as XML
 * text and puts the magic number at byte 0, the length at byte 4 and the text from byte 8. Reading
 * checks these in the same order and returns an invalid tree at the first step that fails, so the
 * parser only sees text that passed every earlier check.
 */
#include "StateBlob.h"
#include "XmlSafetyCheck.h"

#include <cstring>

namespace kalto
{
namespace
{
juce::String propertyText(const juce::var& value)
{
    // Doubles print with up to 20 significant digits and no trailing zeros, so whole numbers
    // read like 0, 1 or -45.
    if (value.isDouble())
        return juce::String(static_cast<double>(value), 0, false);
    return value.toString();
}

std::unique_ptr<juce::XmlElement> toXml(const juce::ValueTree& tree)
{
    auto element = std::make_unique<juce::XmlElement>(tree.getType());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        element->setAttribute(name, propertyText(tree.getProperty(name)));
    }
    // Recurses once per tree level; release() hands each finished element to its parent, which
    // then owns it.
    for (const auto& child : tree)
        element->addChildElement(toXml(child).release());
    return element;
}

void putLittleEndian(juce::uint32 value, void* destination)
{
    auto* bytes = static_cast<juce::uint8*>(destination);
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8)((value >> (8 * i)) & 0xff);
}
} // namespace

juce::String StateBlob::toXmlText(const juce::ValueTree& state)
{
    return toXml(state)->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void StateBlob::write(const juce::ValueTree& state, juce::MemoryBlock& destData)
{
    const auto text = toXmlText(state);
    const auto textBytes = text.getNumBytesAsUTF8();

    // The nine extra bytes are two header words and the terminator: 20 bytes of text make a
    // 29-byte block with the terminator at index 28.
    destData.setSize(textBytes + 9, false);
    auto* bytes = static_cast<char*>(destData.getData());
    putLittleEndian(magic, bytes);
    putLittleEndian(0, bytes + 4);
    std::memcpy(bytes + 8, text.toRawUTF8(), textBytes);
    bytes[8 + textBytes] = 0;

    // The length field is the blob's final size less the two header words and the terminator.
    putLittleEndian((juce::uint32)(destData.getSize() - 9), bytes + 4);
}

juce::ValueTree StateBlob::read(const void* data, int sizeInBytes)
{
    // Besides refusing a blob without room for header and terminator, this keeps the unsigned
    // sizeInBytes - 8 below from wrapping around.
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const juce::uint8*>(data);
    const auto readWord = [bytes](int offset)
    {
        juce::uint32 value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | bytes[offset + i];
        return value;
    };

    if (readWord(0) != magic)
        return {};

    // Read as signed, so a field of 0xffffffff becomes -1 and is refused.
    const auto length = (juce::int32)readWord(4);
    if (length <= 0)
        return {};

    // A length beyond the bytes present takes what is there; a zero byte ends the text early.
    auto available = juce::jmin((size_t)length, (size_t)sizeInBytes - 8);
    if (const auto* zero = std::memchr(bytes + 8, 0, available))
        available = (size_t)(static_cast<const juce::uint8*>(zero) - (bytes + 8));

    if (available == 0)
        return {};

    const auto* utf8 = reinterpret_cast<const char*>(bytes + 8);
    // Has to run on the raw bytes before a String is built from them.
    if (XmlSafetyCheck::isUnsafe(utf8, available, maxNestingDepth))
        return {};

    const auto text = juce::String::fromUTF8(utf8, (int)available);
    const auto xml = juce::parseXML(text);
    if (xml == nullptr)
        return {};

    return juce::ValueTree::fromXml(*xml);
}
} // namespace kalto
