/*
 * Restores the input into one processor, checks its parameters and audio, then saves its state and
 * restores that into a second processor. The second must hold the same settings and save the same
 * bytes. The order matters: the blob's layout is checked before it is restored or printed, and the
 * saving happens after audio has run, so processing must not disturb the settings either.
 */
#include "StateRestoreCheck.h"

#include "processor/StateBlob.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
using Processor = ZedUdurudavorAudioProcessor;

std::unique_ptr<Processor> makeProcessor()
{
    auto processor = std::make_unique<Processor>(Processor::Analytics::disabled);
    // Prepared before the restore, so the state arrives in an instance that is ready to process;
    // the block size matches the one checkAudio uses.
    processor->prepareToPlay(48000.0, 256);
    return processor;
}

// Normalised values in the processor's own parameter order, so that two instances can be compared
// element by element.
std::vector<float> settingsOf(Processor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

juce::String checkParameters(Processor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (parameter == nullptr)
            return "a parameter without a range";

        const float normalised = parameter->getValue();
        const auto& range = parameter->getNormalisableRange();
        const float real = parameter->convertFrom0to1(normalised);
        // The comparisons are negated as a whole so that a NaN, for which each of them is false,
        // counts as a violation. The last condition requires whole numbers: 45 passes, 45.5 does
        // not.
        if (!(normalised >= 0.0f && normalised <= 1.0f) || !(real >= range.start && real <= range.end) ||
            real != std::round(real))
            return parameter->getParameterID() + " holds " + juce::String(real) + " (normalised " +
                   juce::String(normalised) + ")";
    }
    return {};
}

juce::String checkAudio(Processor& processor)
{
    // The restored values become ramp targets at the first block; a target that is not a number
    // shows in its first step, and the ramps only move between the targets they are given.
    constexpr int blockSize = 256;
    juce::AudioBuffer<float> block(4, blockSize);
    juce::MidiBuffer midi;
    // A fixed seed gives the same noise in every run, so a failure repeats with the same input.
    juce::Random random(1);
    for (int n = 0; n < 8; ++n)
    {
        // Processing overwrites the block in place, so it is filled with fresh noise each time,
        // from -0.5 up to but not including 0.5.
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(ch, i, random.nextFloat() - 0.5f);
        processor.processBlock(block, midi);
        // The limit of 100 lies far above the input's level; it is there to catch output that runs
        // away while still finite.
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite(block.getSample(ch, i)) || std::abs(block.getSample(ch, i)) > 100.0f)
                    return "output " + juce::String(block.getSample(ch, i)) + " at block " + juce::String(n);
    }
    return {};
}

// Skips the 8 header bytes and leaves out the terminating zero, 9 in all, so the blob must be at
// least that long.
juce::String textOf(const juce::MemoryBlock& blob)
{
    const auto* bytes = static_cast<const char*>(blob.getData());
    return juce::String::fromUTF8(bytes + 8, (int)blob.getSize() - 9);
}

juce::String checkBlob(const juce::MemoryBlock& blob)
{
    const auto size = blob.getSize();
    const auto* bytes = static_cast<const juce::uint8*>(blob.getData());
    if (size < 9)
        return "saved blob of " + juce::String((int)size) + " bytes";
    if (juce::ByteOrder::littleEndianInt(bytes) != kalto::StateBlob::magic)
        return "saved blob without the magic number";
    // The length field counts the text alone: a blob of 109 bytes must say 100. The size test
    // above keeps this subtraction from wrapping.
    if (juce::ByteOrder::littleEndianInt(bytes + 4) != (juce::uint32)(size - 9))
        return "saved blob with a wrong length field";
    if (bytes[size - 1] != 0 || std::memchr(bytes + 8, 0, size - 9) != nullptr)
        return "saved blob whose text is not terminated by its only zero byte";
    return {};
}
} // namespace

juce::String StateRestoreCheck::run(const void* data, std::size_t size)
{
    auto first = makeProcessor();
    // The restore takes an int, so a larger size is capped instead of turning negative in the
    // cast.
    first->setStateInformation(data, (int)juce::jmin(size, (std::size_t)std::numeric_limits<int>::max()));

    if (auto problem = checkParameters(*first); problem.isNotEmpty())
        return "after the restore: " + problem;
    if (auto problem = checkAudio(*first); problem.isNotEmpty())
        return "after the restore: " + problem;

    juce::MemoryBlock saved;
    first->getStateInformation(saved);
    if (auto problem = checkBlob(saved); problem.isNotEmpty())
        return problem;

    auto second = makeProcessor();
    second->setStateInformation(saved.getData(), (int)saved.getSize());
    // Exact float comparison is intended: a value that shifts slightly on its way through the
    // saved text is a violation.
    if (settingsOf(*second) != settingsOf(*first))
        return "the saved state restores to other settings";

    juce::MemoryBlock savedAgain;
    second->getStateInformation(savedAgain);
    if (savedAgain != saved)
        return "saving the restored state changes it:\n" + textOf(saved) + "\n" + textOf(savedAgain);
    return {};
}
