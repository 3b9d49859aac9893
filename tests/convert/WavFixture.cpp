/*
 * Assembles a WAV or RF64 file in memory as a byte string and writes it in one go. Each header
 * field is built with le, and whole chunks with chunk, so sizes and padding follow one rule except
 * where a fixture overrides them. The order is ds64 (RF64 only), fmt, bext, iXML, data, then any
 * trailing bytes; dataOffset repeats that order to compute where the audio starts, so the two must
 * change together. findChunk goes the other way and looks up a chunk in a finished file.
 */
#include "WavFixture.h"

#include <cmath>
#include <cstring>

// Keeps the low bytes of value, lowest first: le(0x1234, 2) gives 0x34, 0x12. Higher bytes are
// dropped, which is also how negative samples come out as two's complement.
std::string WavFixture::le(juce::uint64 value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += (char)((value >> (8 * i)) & 0xff);
    return out;
}

std::string WavFixture::chunk(const char* id, const std::string& payload)
{
    return std::string(id, 4) + le(payload.size(), 4) + payload +
           (payload.size() % 2 ? std::string(1, '\0') : "");
}

std::string WavFixture::bextPayload(const std::string& description, const std::string& originator,
                                    juce::uint64 timeReference, const std::string& codingHistory)
{
    // The fixed part of a bext chunk is 602 bytes, with the coding history after it. Starting from
    // zeros leaves unset fields empty and pads short texts; the min calls below cut long ones to
    // their field.
    std::string b(602, '\0');
    std::memcpy(&b[0], description.data(), std::min<size_t>(256, description.size()));
    std::memcpy(&b[256], originator.data(), std::min<size_t>(32, originator.size()));
    std::memcpy(&b[288], "REF-0001", 8);
    std::memcpy(&b[320], "2026-12-17", 10);
    std::memcpy(&b[330], "10:00:00", 8);
    const auto t = le(timeReference, 8);
    std::memcpy(&b[338], t.data(), 8);
    b[346] = 2;
    return b + codingHistory;
}

juce::int64 WavFixture::dataOffset() const
{
    // RIFF header 12, then ds64 with its 8-byte header if present, then fmt with 8 + 16. With the
    // data header's 8 at the end, a plain file gives 44 and RF64 gives 80, before any bext or
    // iXML.
    juce::int64 offset = 12 + (container == Container::rf64 ? 8 + 28 : 0) + 8 + 16;
    if (!bext.empty())
        offset += (juce::int64)chunk("bext", bext).size();
    if (!ixml.empty())
        offset += (juce::int64)chunk("iXML", ixml).size();
    return offset + 8;
}

void WavFixture::write(const juce::File& file) const
{
    const int numChannels = (int)audio.channels.size();
    const int bytesPerSample = bits / 8;
    const juce::uint64 dataBytes =
        (juce::uint64)audio.frames() * (juce::uint64)(numChannels * bytesPerSample);

    std::string data;
    data.reserve((size_t)dataBytes);
    for (int f = 0; f < audio.frames(); ++f)
        for (int c = 0; c < numChannels; ++c)
        {
            const double v = audio.channels[(size_t)c][(size_t)f];
            if (isFloat && bits == 64)
            {
                juce::uint64 u;
                std::memcpy(&u, &v, 8);
                data += le(u, 8);
            }
            else if (isFloat)
            {
                const float x = (float)v;
                juce::uint32 u;
                std::memcpy(&u, &x, 4);
                data += le(u, 4);
            }
            else if (bits == 8)
            {
                // 8-bit WAV samples are unsigned with silence at 128, so -0.5 is stored as 64;
                // wider samples are signed.
                data += (char)(std::lrint(v * 128.0) + 128);
            }
            else
            {
                const auto step = (juce::int64)std::llrint(std::ldexp(v, bits - 1));
                data += le((juce::uint64)step, bytesPerSample);
            }
        }

    const int tag = formatTag != 0 ? formatTag : (isFloat ? 3 : 1);
    const std::string fmt =
        le((juce::uint64)tag, 2) + le((juce::uint64)numChannels, 2) + le((juce::uint64)audio.sampleRate, 4) +
        le((juce::uint64)audio.sampleRate * (juce::uint64)(numChannels * bytesPerSample), 4) +
        le((juce::uint64)(numChannels * bytesPerSample), 2) + le((juce::uint64)bits, 2);

    std::string body = "WAVE";
    const bool rf64 = container == Container::rf64;
    // 28 bytes of payload, as dataOffset assumes. The leading RIFF size is zero for now, because
    // it depends on the length of the finished file.
    if (rf64)
        body += chunk("ds64", le(0, 8) + le(dataBytes, 8) + le((juce::uint64)audio.frames(), 8) + le(0, 4));
    body += chunk("fmt ", fmt);
    if (!bext.empty())
        body += chunk("bext", bext);
    if (!ixml.empty())
        body += chunk("iXML", ixml);
    const juce::uint32 sizeField = dataSizeField ? *dataSizeField
                                   : rf64        ? 0xffffffffu
                                                 : (juce::uint32)dataBytes;
    // Joined by hand instead of through chunk, because the size field may differ from the real
    // payload length. The pad byte follows the real length.
    body += "data" + le(sizeField, 4) + data + (dataBytes % 2 ? std::string(1, '\0') : "") + afterData;

    std::string bytes = (rf64 ? "RF64" + le(0xffffffffu, 4) : "RIFF" + le(body.size(), 4)) + body;
    if (rf64)
    {
        const auto riffSize = le(bytes.size() - 8, 8);
        // Byte 20 is the start of the ds64 payload: 12 bytes of RIFF header plus 8 of chunk
        // header.
        std::memcpy(&bytes[20], riffSize.data(), 8);
    }
    // Cutting comes last, so the size fields still describe the whole file, as in a recording that
    // was broken off.
    if (cutAt)
        bytes.resize((size_t)*cutAt);
    file.replaceWithData(bytes.data(), bytes.size());
}

std::optional<std::string> WavFixture::findChunk(const juce::File& file, const char* id)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        return std::nullopt;
    const std::string bytes((const char*)block.getData(), block.getSize());
    // Chunks start after the 12-byte RIFF header, and each step skips the pad byte of an odd
    // payload. A size that runs past the end of the file gives just the bytes that are there,
    // since substr stops at the end.
    for (size_t p = 12; p + 8 <= bytes.size();)
    {
        const auto size = (size_t)juce::ByteOrder::littleEndianInt(bytes.data() + p + 4);
        if (bytes.compare(p, 4, id) == 0)
            return bytes.substr(p + 8, size);
        p += 8 + size + (size & 1);
    }
    return std::nullopt;
}
