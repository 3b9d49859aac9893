/*
 * Decodes the fixed-offset fields of a bext payload into strings and numbers, encodes them back,
 * and derives the metadata that a converted file carries. readBext() and makeBextChunk() share one
 * table of offsets, so a changed offset moves the reader and the writer together. describeOutput()
 * works on a copy: it extends the coding history, then edits the recorder's iXML tree, or a fresh
 * one, to match the output channels. conventionComments() states the same convention as name and
 * value pairs and needs no take.
 */
#include "io/TakeMetadata.h"

#include "io/IxmlDocument.h"

#include <cstring>

namespace kalto
{
namespace
{
// Offsets of the bext fields (version 2); the coding history follows the fixed part.
constexpr size_t descriptionAt = 0, originatorAt = 256, originatorReferenceAt = 288, originationDateAt = 320,
                 originationTimeAt = 330, timeReferenceAt = 338, versionAt = 346, umidAt = 348,
                 loudnessAt = 412, loudnessFields = 5, fixedBextSize = 602;

// What a version 2 loudness field holds when nothing was measured.
constexpr juce::uint64 unsetLoudness = 0x7fff;

// A field filled to its last byte has no terminating NUL, so the length ends the scan as well;
// without that bound a full 10-byte date would run on into the time that follows it.
std::string textField(const juce::uint8* p, size_t length)
{
    size_t n = 0;
    while (n < length && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Text longer than its field is cut by bytes, so a 40-byte originator keeps its first 32. Shorter
// text relies on the chunk having been filled with NULs beforehand. No terminator is added to a
// full field, which textField() accepts.
void putText(std::string& chunk, size_t at, size_t length, const std::string& text)
{
    std::memcpy(&chunk[at], text.data(), std::min(length, text.size()));
}

juce::uint32 readLe32(const juce::uint8* p)
{
    return (juce::uint32)p[0] | ((juce::uint32)p[1] << 8) | ((juce::uint32)p[2] << 16) |
           ((juce::uint32)p[3] << 24);
}

// Low byte first, whatever the machine's byte order: the value 2 in two bytes becomes 02 00.
void putLe(std::string& chunk, size_t at, juce::uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        chunk[at + (size_t)i] = (char)((value >> (8 * i)) & 0xff);
}

} // namespace

// A chunk that is too short is refused before any field is assigned, so a false return leaves the
// object as it was.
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
    // Two 32-bit halves, the low one first: a low word of 0 and a high word of 1 give 4294967296
    // samples.
    timeReference =
        (juce::uint64)readLe32(p + timeReferenceAt) | ((juce::uint64)readLe32(p + timeReferenceAt + 4) << 32);
    bextVersion = (int)p[versionAt] | ((int)p[versionAt + 1] << 8);
    // Cleared first, so that a chunk ending inside the UMID's place (348 to 411 bytes) gives zeros
    // and not the UMID of an earlier read.
    umid.fill(0);
    if (size >= umidAt + umid.size())
        std::memcpy(umid.data(), p + umidAt, umid.size());
    // The history has no length field of its own; it takes whatever follows byte 602, up to the
    // first NUL. A chunk of 602 bytes or fewer has none.
    codingHistory = size > fixedBextSize ? textField(p + fixedBextSize, size - fixedBextSize) : std::string();
    hasBext = true;
    return true;
}

// The payload is 602 bytes plus the history, which is appended without a terminator or padding.
// Bytes that no field covers stay zero.
std::string TakeMetadata::makeBextChunk() const
{
    std::string chunk(fixedBextSize, '\0');
    putText(chunk, descriptionAt, 256, description);
    putText(chunk, originatorAt, 32, originator);
    putText(chunk, originatorReferenceAt, 32, originatorReference);
    putText(chunk, originationDateAt, 10, originationDate);
    putText(chunk, originationTimeAt, 8, originationTime);
    putLe(chunk, timeReferenceAt, timeReference, 8);
    // The version is 2 whatever bextVersion was read, because the loudness fields filled below
    // belong to that layout.
    putLe(chunk, versionAt, 2, 2);
    std::memcpy(&chunk[umidAt], umid.data(), umid.size());
    // The input's loudness figures described the capsule signals, not the B-format, and zero would
    // read as a measured 0.00: each field gets the value that says it was not measured.
    for (size_t field = 0; field < loudnessFields; ++field)
        putLe(chunk, loudnessAt + 2 * field, unsetLoudness, 2);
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
        // At 48 kHz and 24 bits a four-channel line begins "A=PCM,F=48000,W=24,M=multichannel".
        // The line break added above keeps it from joining an unterminated last line of the
        // recorder's.
        out.codingHistory += "A=PCM,F=" + std::to_string((int)sampleRate) + ",W=" + std::to_string(bits) +
                             ",M=" + (convention.numChannels() == 2 ? "stereo" : "multichannel") +
                             ",T=kalto-convert " + convention.codingHistory + "\r\n";
    }

    std::unique_ptr<IxmlDocument> document;
    if (!ixml.empty())
    {
        // Both a parse failure and a wrong root element end up as text in why, so one test below
        // handles the two.
        std::string why;
        document = IxmlDocument::parse(ixml, why);
        if (document != nullptr && document->getRoot().name != "BWFXML")
            why = "has the root element <" + document->getRoot().name + ">, not <BWFXML>";
        if (!why.empty())
        {
            ixmlWarning = "the input's iXML " + juce::String::fromUTF8(why.data(), (int)why.size()) +
                          " and was not carried";
            // Dropping the tree here leads into the fallback below, so the output still gets an
            // iXML with its own tracks and convention.
            document.reset();
        }
    }
    if (document == nullptr)
    {
        document = std::make_unique<IxmlDocument>("BWFXML");
        document->getRoot().setChildText("IXML_VERSION", "2.10");
    }
    auto& root = document->getRoot();

    // The recorder's tracks were capsules; the file now holds the convention's channels.
    const int numChannels = convention.numChannels();
    // The old list goes whole, since its entries would otherwise stand beside the new ones. Both
    // indexes written below count from 1, so four channels are numbered 1 to 4.
    root.removeChildren("TRACK_LIST");
    auto& tracks = root.appendChild("TRACK_LIST");
    tracks.setChildText("TRACK_COUNT", std::to_string(numChannels));
    for (int i = 0; i < numChannels; ++i)
    {
        auto& track = tracks.appendChild("TRACK");
        track.setChildText("CHANNEL_INDEX", std::to_string(i + 1));
        track.setChildText("INTERLEAVE_INDEX", std::to_string(i + 1));
        track.setChildText("NAME", convention.channelNames[(size_t)i]);
    }

    // The audio-sample working group's ambisonic fields, which the framework and other tools read.
    auto* aswg = root.findChild("ASWG");
    if (aswg == nullptr)
        aswg = &root.appendChild("ASWG");
    // A null entry in the convention means that the field does not apply. The input's value must
    // then be removed, or the output would claim the convention of the recording it came from.
    if (convention.aswgFormat != nullptr)
        aswg->setChildText("ambisonicFormat", convention.aswgFormat);
    else
        aswg->removeChildren("ambisonicFormat");
    // Both fields are cleared before the tests, so a convention that leaves one out does not
    // inherit the recorder's value.
    aswg->removeChildren("ambisonicChnOrder");
    aswg->removeChildren("ambisonicNorm");
    if (convention.aswgOrder != nullptr)
        aswg->setChildText("ambisonicChnOrder", convention.aswgOrder);
    if (convention.aswgNormalisation != nullptr)
        aswg->setChildText("ambisonicNorm", convention.aswgNormalisation);

    out.ixml = document->toString();
    return out;
}

std::vector<std::pair<std::string, std::string>> TakeMetadata::conventionComments(OutputFormat format)
{
    const auto& convention = OutputFormats::of(format);
    // Stereo keeps its left and right speakers, as in a WAV output.
    std::vector<std::pair<std::string, std::string>> comments{
        {"WAVEFORMATEXTENSIBLE_CHANNEL_MASK", convention.numChannels() == 2 ? "0x0003" : "0x0000"}};
    if (convention.aswgFormat != nullptr)
        comments.emplace_back("AMBISONIC_FORMAT", convention.aswgFormat);
    if (convention.aswgOrder != nullptr)
        comments.emplace_back("AMBISONIC_CHANNEL_ORDERING", convention.aswgOrder);
    if (convention.aswgNormalisation != nullptr)
        comments.emplace_back("AMBISONIC_NORMALIZATION", convention.aswgNormalisation);
    // Conventions with axes are given as first order; for the others the comment is left out, as
    // null convention fields are above.
    if (convention.axes)
        comments.emplace_back("AMBISONIC_ORDER", "1");
    return comments;
}
} // namespace kalto
