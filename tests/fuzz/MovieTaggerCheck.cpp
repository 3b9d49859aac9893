/*
 * Tags the input into a second scratch file, then examines that copy by its size, its bytes and
 * its box structure. A refusal ends the check early and is fine as long as its reason fits on one
 * line. Only a copy that passes these tests is tagged again, to see that the tagger recognises its
 * own box.
 */
#include "MovieTaggerCheck.h"

#include "ScratchInput.h"
#include "io/SpatialAudioBox.h"
#include "io/SpatialAudioTagger.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace
{
// Tags input into output; the reason it was refused, or an empty string.
juce::String tag(const juce::File& input, const juce::File& output, juce::int64& written)
{
    // Truncating matters because the same scratch names serve run after run: the tail of a longer
    // earlier output would otherwise spoil the size comparison.
    const int fd = ::open(output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return "cannot open the scratch output";
    const auto result = kalto::SpatialAudioTagger::copyTagged(input, fd, {}, written);
    ::close(fd);
    return result.failed() ? result.getErrorMessage() : juce::String();
}

bool oneLine(const juce::String& reason)
{
    return reason.isNotEmpty() && !reason.containsAnyOf("\r\n");
}
} // namespace

juce::String MovieTaggerCheck::run(const void* data, std::size_t size)
{
    const auto input = ScratchInput::write("input.mov", data, size);
    const auto output = ScratchInput::file("tagged.mov");
    juce::int64 written = 0;
    const auto refused = tag(input, output, written);
    if (refused.isNotEmpty())
        return oneLine(refused) ? juce::String() : "refused without a one-line reason: " + refused;

    // Both the reported count and the size on disk must agree, so a 1000-byte movie has to give
    // 1036 in each.
    if (written != (juce::int64)size + 36 || output.getSize() != written)
        return "a " + juce::String((juce::int64)size) + "-byte file became " +
               juce::String(output.getSize()) + " bytes (" + juce::String(written) + " reported)";
    juce::MemoryBlock copy;
    output.loadFileAsData(copy);
    const std::string bytes(static_cast<const char*>(copy.getData()), copy.getSize());
    const auto box = kalto::SpatialAudioBox::make(false);
    const std::string expected(box.begin(), box.end());
    // The search goes over the raw bytes and does not depend on the box walk that follows.
    const auto at = bytes.find(expected);
    if (at == std::string::npos)
        return "the copy holds no spatial-audio box";

    juce::FileInputStream stream(output);
    std::vector<kalto::IsoBox> boxes;
    if (auto walked = kalto::IsoBoxes::topLevel(stream, (std::uint64_t)copy.getSize(), boxes);
        walked.failed())
        return "the copy's boxes do not walk: " + walked.getErrorMessage();

    // The copy is now the input, so the output needs a third file: opening the copy itself for
    // writing would empty it before it was read.
    const auto again = tag(output, ScratchInput::file("twice.mov"), written);
    if (!again.contains("already has a spatial-audio box"))
        return "tagging the copy again gave '" + again + "'";
    return {};
}
