#include "report/DisplayWidth.h"
#include "report/TerminalReport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace kalto
{
namespace
{
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

// Columns as a terminal draws them: two for wide characters, none for combining marks.
TEST(DisplayWidth, CountsTerminalColumnsNotCodePoints)
{
    const struct
    {
        const char* text;
        int columns;
    } cases[] = {
        {"", 0},
        {"TAKE01.WAV", 10},
        {"T\xc5\x8dky\xc5\x8d.wav", 9},      // precomposed ō
        {"To\xcc\x84kyo\xcc\x84.wav", 9},    // o and a combining macron
        {"\xe6\x97\xa5\xe6\x9c\xac.wav", 8}, // two CJK ideographs
        {"\xf0\x9f\x8e\xa4 take.wav", 11},   // the microphone emoji
        {"caf\xc3\xa9\xf0\x9f\x8e\xa4.wav", 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayWidth::of(utf8(c.text)), c.columns) << c.text;

    EXPECT_EQ(DisplayWidth::padded(utf8("\xe6\x97\xa5x"), 5), utf8("\xe6\x97\xa5x  "));
    EXPECT_EQ(DisplayWidth::padded("longer", 3), "longer");
}

// In the batch's closing table a name with wide or combining characters keeps the columns after it
// in line with the other rows.
TEST(DisplayWidth, KeepsTheBatchTableAligned)
{
    std::vector<TakeRecord> takes(3);
    const char* names[] = {"TAKE01.WAV", "\xf0\x9f\x8e\xa4\xf0\x9f\x8e\xa4.wav", "Re\xcc\x81union.wav"};
    for (size_t i = 0; i < takes.size(); ++i)
    {
        takes[i].inputs = {juce::File("/card").getChildFile(utf8(names[i]))};
        takes[i].outcome = TakeRecord::Outcome::skipped;
    }

    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    TerminalReport(out, out, "kalto-convert", false).batchTable(takes, takes.size());
    std::fclose(out);
    const auto lines = juce::StringArray::fromLines(juce::String::fromUTF8(buffer, (int)size));
    std::free(buffer);

    // The header and the three rows: "skipped" starts in the same column in every row, where
    // "result" starts in the header.
    ASSERT_GE(lines.size(), 5) << lines.joinIntoString("\n");
    const int column = DisplayWidth::of(lines[1].upToFirstOccurrenceOf("result", false, false));
    for (int row = 2; row < 5; ++row)
        EXPECT_EQ(DisplayWidth::of(lines[row].upToFirstOccurrenceOf("skipped", false, false)), column)
            << lines.joinIntoString("\n");
}
} // namespace kalto
