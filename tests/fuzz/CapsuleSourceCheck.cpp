/*
 * Writes the input out as one or four files, then scans, opens and reads them, returning at the
 * first broken rule. A lone file passes the scanner before it is opened. A refused open ends the
 * run, so rate, length and samples are checked only on a source that opened.
 */
#include "CapsuleSourceCheck.h"

#include "ScratchInput.h"
#include "io/SampleRateRange.h"
#include "take/CapsuleFileSource.h"
#include "take/CardScanner.h"

#include <cstring>

namespace
{
constexpr int otherCapsuleFrames = 64;
// Reading stops here: a valid FLAC a few kilobytes long can hold hours of silence, and decoding
// it all proves nothing the first million frames do not.
constexpr juce::int64 framesChecked = 1 << 20;
} // namespace

juce::String CapsuleSourceCheck::run(const void* data, std::size_t size)
{
    if (size < 1)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    // A first byte of 7 gives 7 % 5 = 2: the fuzzed file becomes capsule 2.
    const int shape = bytes[0] % 5; // 0: one file; 1 to 4: the fuzzed capsule of four
    const auto fuzzed = ScratchInput::write("fuzzed", bytes + 1, size - 1);

    std::vector<juce::File> files{fuzzed};
    if (shape > 0)
    {
        const auto valid = ScratchInput::monoWav(otherCapsuleFrames);
        files.clear();
        for (int capsule = 1; capsule <= 4; ++capsule)
            files.push_back(capsule == shape ? fuzzed
                                             : ScratchInput::write("capsule" + juce::String(capsule) + ".wav",
                                                                   valid.getData(), valid.getSize()));
    }

    if (shape == 0)
    {
        const auto scan = kalto::CardScanner::scan(files, {});
        // The one file must land in exactly one list: a sum of 0 means it was lost, 2 that it was
        // counted twice.
        if (scan.takes.size() + scan.skipped.size() != 1)
            return "scanned into " + juce::String((int)scan.takes.size()) + " takes and " +
                   juce::String((int)scan.skipped.size()) + " skipped files";
        for (const auto& skipped : scan.skipped)
            if (skipped.reason.isEmpty() || skipped.reason.containsAnyOf("\r\n"))
                return "skipped without a one-line reason: " + skipped.reason;
    }

    juce::String error;
    auto source = kalto::CapsuleFileSource::open(files, error);
    if (source == nullptr)
        return error.isEmpty() || error.containsAnyOf("\r\n") ? "refused without a one-line reason: " + error
                                                              : juce::String();

    if (!kalto::SampleRateRange::contains(source->getSampleRate()))
        return "opened at " + juce::String(source->getSampleRate()) + " Hz";
    // The marker is sought at offset 1, after the shape byte; size >= 5 keeps the four-byte
    // comparison inside the input.
    const bool isFlac = size >= 5 && std::memcmp(bytes + 1, "fLaC", 4) == 0;
    // A FLAC frame of 65535 samples takes at least 9 bytes; any other format at least a byte a frame.
    const auto fileBytes = (juce::int64)size - 1;
    // Whole 9-byte units count: 100 FLAC bytes allow 11 * 65535 = 720885 frames, fewer than 9
    // allow none.
    const juce::int64 canHold = isFlac ? fileBytes / 9 * 65535 : fileBytes;
    const auto frames = source->getLengthInFrames();
    if (frames < 0 || frames > canHold)
        return "claims " + juce::String(frames) + " frames in a " + juce::String(fileBytes) + "-byte file";

    juce::AudioBuffer<double> block(4, 4096);
    // Each read asks for a full block, even the last: with 5000 frames, the second asks for 4096
    // when 904 remain, and must still succeed.
    for (juce::int64 done = 0; done < juce::jmin(frames, framesChecked); done += block.getNumSamples())
        if (auto read = source->readNext(block, block.getNumSamples()); read.failed())
        {
            // The exception hangs on this wording of the error; any other failure, or the same one
            // in another format, is reported.
            if (isFlac && read.getErrorMessage().contains("failed at frame"))
                return {};
            return "frame " + juce::String(done) + " of " + juce::String(frames) +
                   " does not read: " + read.getErrorMessage();
        }
    return {};
}
