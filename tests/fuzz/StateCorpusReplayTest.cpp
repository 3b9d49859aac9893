// Replays the committed fuzzing corpus (or a fuzzing run's, see corpusFolder) through the state
// restore checks, so that the GCC build guards the same invariants as the fuzzer.

#include "StateRestoreCheck.h"

#include <gtest/gtest.h>

namespace
{
// The committed corpus, or the folder in $KALTO_STATE_CORPUS (a fuzzing run's output, say).
juce::File corpusFolder()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable("KALTO_STATE_CORPUS", {});
    return juce::File(chosen.isNotEmpty() ? chosen : juce::String(KALTO_STATE_CORPUS_DIR));
}
} // namespace

TEST(StateCorpusReplay, EveryCorpusEntryKeepsTheInvariants)
{
    const auto files = corpusFolder().findChildFiles(juce::File::findFiles, false);
    ASSERT_FALSE(files.isEmpty()) << "no corpus at " << corpusFolder().getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        EXPECT_EQ(StateRestoreCheck::run(bytes.getData(), bytes.getSize()), "") << file.getFileName();
    }
}
