// Replays the committed corpora of the file fuzzers (seeds and every input a fuzzing run found a
// fault with) through the same checks, so that the GCC build guards what the fuzzers do.

#include "CapsuleSourceCheck.h"
#include "MetadataRoundTripCheck.h"
#include "MovieTaggerCheck.h"
#include "SetCacheCheck.h"
#include "SofaSetCheck.h"
#include "WavReaderCheck.h"

#include <gtest/gtest.h>

namespace
{
struct Corpus
{
    const char* folder;
    juce::String (*check)(const void*, std::size_t);

    friend void PrintTo(const Corpus& corpus, std::ostream* out) { *out << corpus.folder; }
};

class FileCorpusReplay : public testing::TestWithParam<Corpus>
{
};

TEST_P(FileCorpusReplay, EveryEntryKeepsTheInvariants)
{
    const auto folder = juce::File(KALTO_FILE_CORPORA_DIR).getChildFile(GetParam().folder);
    const auto files = folder.findChildFiles(juce::File::findFiles, false);
    ASSERT_FALSE(files.isEmpty()) << "no corpus at " << folder.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        EXPECT_EQ(GetParam().check(bytes.getData(), bytes.getSize()), "") << file.getFileName();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fuzzers, FileCorpusReplay,
    testing::Values(Corpus{"wav", WavReaderCheck::run}, Corpus{"capsule", CapsuleSourceCheck::run},
                    Corpus{"metadata", MetadataRoundTripCheck::run}, Corpus{"movie", MovieTaggerCheck::run},
                    Corpus{"sofa", SofaSetCheck::run}, Corpus{"set_cache", SetCacheCheck::run}),
    [](const auto& info) { return std::string(info.param.folder); });
} // namespace
