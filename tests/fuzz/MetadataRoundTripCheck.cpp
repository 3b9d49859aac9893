/*
 * Takes the input apart into a format choice, a bext payload and an iXML text, lets TakeMetadata
 * describe the output from them, and tests that description in two stages. The first stage parses
 * the output iXML in memory and compares it with the recorder's. The second writes a one-frame WAV
 * to the scratch folder and reads its header back. The first violation ends the run and becomes
 * the returned text, so a fault in the description is reported before the writer or reader is
 * involved.
 */
#include "MetadataRoundTripCheck.h"

#include "ScratchInput.h"
#include "TakeMetadataComparison.h"
#include "io/IxmlDocument.h"
#include "io/WavFileReader.h"
#include "io/WavFileWriter.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using kalto::IxmlDocument;

// The root's contents other than the elements the conversion replaces, and other than whitespace
// alone, which only lays out the elements the output's root always has.
IxmlDocument::Node carriedElements(const IxmlDocument::Node& root)
{
    // Works on a copy, since the caller's document must stay whole. Both sides of the comparison
    // go through this function, so whatever is dropped here can differ freely between recorder and
    // output.
    auto kept = root;
    kept.removeChildren("TRACK_LIST");
    kept.removeChildren("ASWG");
    auto& children = kept.children;
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const IxmlDocument::Node& c) {
                                      return c.isText() &&
                                             c.text.find_first_not_of(" \t\r\n") == std::string::npos;
                                  }),
                   children.end());
    return kept;
}

juce::String writeAndReadBack(const kalto::TakeMetadata& out, kalto::TakeMetadata& back)
{
    const auto file = ScratchInput::file("metadata.wav");
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The early return needs no close, because no descriptor was opened.
    if (fd < 0)
        return "cannot write " + file.getFullPathName();
    kalto::WavFileWriter writer;
    int silence[4] = {};
    // Four channels of one sample each: every pointer leads to its own zero, which is enough for
    // the single frame written below.
    const int* frame[4] = {silence, silence + 1, silence + 2, silence + 3};
    auto written = writer.open(fd, {}, out.hasBext ? out.makeBextChunk() : std::string(), out.ixml);
    if (written.wasOk())
        written = writer.write(frame, 1);
    // Each step runs only if the one before succeeded, so the message reported is that of the
    // first failure. The descriptor is closed either way, before the file is opened again by path.
    if (written.wasOk())
        written = writer.finish();
    ::close(fd);
    if (written.failed())
        return "the header does not write: " + written.getErrorMessage();

    juce::String error;
    auto reader = kalto::WavFileReader::open(file, error);
    if (reader == nullptr)
        return "the written header does not read: " + error;
    back = reader->getMetadata();
    return {};
}
} // namespace

juce::String MetadataRoundTripCheck::run(const void* data, std::size_t size)
{
    // Too short to hold the format byte and the length, which counts as nothing to check.
    if (size < 3)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    const auto& formats = kalto::OutputFormats::all();
    // The remainder turns any byte into a valid index, so no input is wasted on an unknown format.
    // The unsigned cast keeps bytes from 0x80 up from becoming negative.
    const auto format = formats[(unsigned char)bytes[0] % formats.size()].format;
    // The length is cut to the bytes that are there. A 10-byte input with length bytes 0x00 0x01
    // asks for 256, gets 7, and leaves the iXML empty.
    const size_t bextSize =
        juce::jmin(size - 3, (size_t)(unsigned char)bytes[1] | ((size_t)(unsigned char)bytes[2] << 8));

    kalto::TakeMetadata in;
    // The result is not looked at: a payload that does not read as bext is a case to test as well,
    // and the description has to cope with it.
    in.readBext(bytes + 3, bextSize);
    in.ixml.assign(bytes + 3 + bextSize, size - 3 - bextSize);

    juce::String warning;
    const auto out = in.describeOutput(format, 48000.0, 24, warning);

    std::string why;
    const auto written = IxmlDocument::parse(out.ixml, why);
    if (written == nullptr)
        return "the output iXML " + juce::String(why) + ": " + juce::String(out.ixml);
    if (written->getRoot().name != "BWFXML")
        return "the output iXML's root is " + juce::String(written->getRoot().name);
    if (written->toString() != out.ixml)
        return "the output iXML does not write back unchanged";

    // Null stands for an empty iXML as well as for one that does not parse; the else branch below
    // tells them apart. A document that parses but has another root also counts as unreadable and
    // needs a warning.
    const auto recorder = in.ixml.empty() ? nullptr : IxmlDocument::parse(in.ixml, why);
    if (recorder != nullptr && recorder->getRoot().name == "BWFXML")
    {
        if (warning.isNotEmpty())
            return "a readable iXML was not carried: " + warning;
        if (!(carriedElements(recorder->getRoot()) == carriedElements(written->getRoot())))
            return "the recorder's iXML elements were not carried unchanged";
    }
    else if (!in.ixml.empty() && warning.isEmpty())
        return "an unreadable iXML was dropped without a warning";

    kalto::TakeMetadata back;
    if (auto problem = writeAndReadBack(out, back); problem.isNotEmpty())
        return problem;
    if (back.ixml != out.ixml)
        return "the iXML read back differs from the one written";
    if (auto difference = TakeMetadataComparison::bextDifference(out, back); difference.isNotEmpty())
        return "bext written and read back: " + difference;
    return {};
}
