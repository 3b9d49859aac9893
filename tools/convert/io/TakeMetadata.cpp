#include "io/TakeMetadata.h"

#include <cstring>

namespace kalto
{
namespace
{
// Offsets of the bext fields (version 2); the coding history follows the fixed part.
constexpr size_t descriptionAt = 0, originatorAt = 256, originatorReferenceAt = 288, originationDateAt = 320,
                 originationTimeAt = 330, timeReferenceAt = 338, versionAt = 346, umidAt = 348,
                 fixedBextSize = 602;

std::string textField(const juce::uint8* p, size_t length)
{
    size_t n = 0;
    while (n < length && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

void putText(std::string& chunk, size_t at, size_t length, const std::string& text)
{
    std::memcpy(&chunk[at], text.data(), std::min(length, text.size()));
}

juce::uint32 readLe32(const juce::uint8* p)
{
    return (juce::uint32)p[0] | ((juce::uint32)p[1] << 8) | ((juce::uint32)p[2] << 16) |
           ((juce::uint32)p[3] << 24);
}

void putLe(std::string& chunk, size_t at, juce::uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        chunk[at + (size_t)i] = (char)((value >> (8 * i)) & 0xff);
}

// Sets the text of parent's first child called name, creating the child when missing.
void setChildText(juce::XmlElement& parent, const juce::String& name, const juce::String& text)
{
    auto* child = parent.getChildByName(name);
    if (child == nullptr)
        child = parent.createNewChildElement(name);
    child->deleteAllChildElements();
    child->addTextElement(text);
}
} // namespace

bool TakeMetadata::readBext(const void* data, size_t size)
{
    // Version 0 chunks end after the UMID's place; anything shorter is not a bext chunk.
    if (size < umidAt)
        return false;

    const auto* p = static_cast<const juce::uint8*>(data);
    description = textField(p + descriptionAt, 256);
    originator = textField(p + originatorAt, 32);
    originatorReference = textField(p + originatorReferenceAt, 32);
    originationDate = textField(p + originationDateAt, 10);
    originationTime = textField(p + originationTimeAt, 8);
    timeReference =
        (juce::uint64)readLe32(p + timeReferenceAt) | ((juce::uint64)readLe32(p + timeReferenceAt + 4) << 32);
    bextVersion = (int)p[versionAt] | ((int)p[versionAt + 1] << 8);
    umid.fill(0);
    if (size >= umidAt + umid.size())
        std::memcpy(umid.data(), p + umidAt, umid.size());
    codingHistory = size > fixedBextSize ? textField(p + fixedBextSize, size - fixedBextSize) : std::string();
    hasBext = true;
    return true;
}

std::string TakeMetadata::makeBextChunk() const
{
    std::string chunk(fixedBextSize, '\0');
    putText(chunk, descriptionAt, 256, description);
    putText(chunk, originatorAt, 32, originator);
    putText(chunk, originatorReferenceAt, 32, originatorReference);
    putText(chunk, originationDateAt, 10, originationDate);
    putText(chunk, originationTimeAt, 8, originationTime);
    putLe(chunk, timeReferenceAt, timeReference, 8);
    putLe(chunk, versionAt, 2, 2);
    std::memcpy(&chunk[umidAt], umid.data(), umid.size());
    // The loudness fields described the capsule signals, not the B-format: left at zero (unset).
    chunk += codingHistory;
    return chunk;
}

TakeMetadata TakeMetadata::describeOutput(OutputFormat format, double sampleRate, int bits,
                                          juce::String& ixmlWarning) const
{
    const auto& convention = OutputFormats::of(format);
    TakeMetadata out = *this;

    if (hasBext)
    {
        // One line per processing step, as broadcast coding histories are kept.
        if (!out.codingHistory.empty() && out.codingHistory.back() != '\n')
            out.codingHistory += "\r\n";
        out.codingHistory += "A=PCM,F=" + std::to_string((int)sampleRate) + ",W=" + std::to_string(bits) +
                             ",M=" + (convention.numChannels() == 2 ? "stereo" : "multichannel") +
                             ",T=kalto-convert " + convention.codingHistory + "\r\n";
    }

    std::unique_ptr<juce::XmlElement> root;
    if (!ixml.empty())
    {
        root = juce::XmlDocument::parse(juce::String::fromUTF8(ixml.data(), (int)ixml.size()));
        if (root == nullptr || !root->hasTagName("BWFXML"))
        {
            ixmlWarning = "the input's iXML is not valid XML and was not carried";
            root.reset();
        }
    }
    if (root == nullptr)
    {
        root = std::make_unique<juce::XmlElement>("BWFXML");
        setChildText(*root, "IXML_VERSION", "2.10");
    }

    // The recorder's tracks were capsules; the file now holds the convention's channels.
    const int numChannels = convention.numChannels();
    root->deleteAllChildElementsWithTagName("TRACK_LIST");
    auto* tracks = root->createNewChildElement("TRACK_LIST");
    setChildText(*tracks, "TRACK_COUNT", juce::String(numChannels));
    for (int i = 0; i < numChannels; ++i)
    {
        auto* track = tracks->createNewChildElement("TRACK");
        setChildText(*track, "CHANNEL_INDEX", juce::String(i + 1));
        setChildText(*track, "INTERLEAVE_INDEX", juce::String(i + 1));
        setChildText(*track, "NAME", convention.channelNames[(size_t)i]);
    }

    // The audio-sample working group's ambisonic fields, which the framework and other tools read.
    auto* aswg = root->getChildByName("ASWG");
    if (aswg == nullptr)
        aswg = root->createNewChildElement("ASWG");
    if (convention.aswgFormat != nullptr)
        setChildText(*aswg, "ambisonicFormat", convention.aswgFormat);
    else
        aswg->deleteAllChildElementsWithTagName("ambisonicFormat");
    aswg->deleteAllChildElementsWithTagName("ambisonicChnOrder");
    aswg->deleteAllChildElementsWithTagName("ambisonicNorm");
    if (convention.aswgOrder != nullptr)
        setChildText(*aswg, "ambisonicChnOrder", convention.aswgOrder);
    if (convention.aswgNormalisation != nullptr)
        setChildText(*aswg, "ambisonicNorm", convention.aswgNormalisation);

    out.ixml = root->toString(juce::XmlElement::TextFormat().singleLine()).toStdString();
    return out;
}
} // namespace kalto
