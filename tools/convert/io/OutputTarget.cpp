/*
 * Decides whether an output path may be written and in which sample format, with container facts
 * taken from the OutputContainers table. Problems come back as a juce::Result whose message names
 * the path or container, and nothing on disk is changed. The checks share no state, so they can
 * run in any order.
 */
#include "io/OutputTarget.h"

#include <sys/stat.h>

namespace kalto
{
namespace
{
using SampleFormat = ConversionSettings::SampleFormat;

// Compares device and inode, so a symbolic or hard link to the same file counts as the same even
// though the paths differ. A file that cannot be examined, such as an output not yet created,
// matches nothing.
bool sameFile(const juce::File& a, const juce::File& b)
{
    struct stat sa, sb;
    if (::stat(a.getFullPathName().toRawUTF8(), &sa) != 0 ||
        ::stat(b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace

juce::String OutputTarget::quoted(const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

int OutputTarget::bitsOf(SampleFormat format) noexcept
{
    switch (format)
    {
    case SampleFormat::int16:
        return 16;
    case SampleFormat::float32:
        return 32;
    // fromInput has no width of its own and counts as 24 bits, the format resolveSampleFormat()
    // falls back to.
    case SampleFormat::int24:
    case SampleFormat::fromInput:
        break;
    }
    return 24;
}

bool OutputTarget::carriesMetadata(Container c) noexcept
{
    return OutputContainers::of(c).carriesMetadata;
}

OutputTarget::Container OutputTarget::containerFor(const juce::File& target)
{
    return OutputContainers::forFile(target);
}

juce::Result OutputTarget::resolveSampleFormat(Container container, SampleFormat requested,
                                               SampleFormat inputFormat, SampleFormat& resolved)
{
    const bool floatCapable = OutputContainers::of(container).holdsFloats;
    if (requested == SampleFormat::fromInput)
    {
        // Only a format taken from the input is lowered silently: a float32 input going to FLAC
        // becomes int24, while to WAV it stays float32.
        resolved = inputFormat == SampleFormat::float32 && !floatCapable ? SampleFormat::int24 : inputFormat;
        // The input may itself carry no definite format; resolved must never leave here as
        // fromInput.
        if (resolved == SampleFormat::fromInput)
            resolved = SampleFormat::int24;
        return juce::Result::ok();
    }

    // An explicit request is refused rather than changed, and resolved is left untouched.
    if (requested == SampleFormat::float32 && !floatCapable)
        return juce::Result::fail(juce::String(OutputContainers::of(container).name) +
                                  " holds integer samples only: use --sample-format int16 or int24");
    resolved = requested;
    return juce::Result::ok();
}

juce::Result OutputTarget::checkContainer(const juce::File& target)
{
    if (containerFor(target) == Container::unknown)
        return juce::Result::fail("output " + quoted(target) + " must end in " +
                                  OutputContainers::extensionList());
    return juce::Result::ok();
}

juce::Result OutputTarget::refuseExisting(const juce::File& target)
{
    return juce::Result::fail("output " + quoted(target) + " exists (use --force to replace it)");
}

juce::Result OutputTarget::checkTarget(const juce::File& target, const std::vector<juce::File>& inputs,
                                       bool replaceExisting)
{
    if (target.isDirectory())
        return juce::Result::fail("output " + quoted(target) + " is a folder");
    if (!target.getParentDirectory().isDirectory())
        return juce::Result::fail("output folder " + quoted(target.getParentDirectory()) + " does not exist");
    if (auto known = checkContainer(target); known.failed())
        return known;

    // Comes before the test for an existing file, so replaceExisting cannot let an output
    // overwrite its own source. The path comparison still catches an input that stat cannot reach.
    for (const auto& input : inputs)
        if (target == input || sameFile(target, input))
            return juce::Result::fail("output " + quoted(target) + " is one of the inputs");

    if (target.exists() && !replaceExisting)
        return refuseExisting(target);

    return juce::Result::ok();
}
} // namespace kalto
