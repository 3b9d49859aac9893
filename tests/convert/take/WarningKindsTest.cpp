// The README's table of warning kinds is the converter's own list: the same JSON names in the same
// order, each with its capsule column and its line.

#include "take/TakeWarning.h"

#include <gtest/gtest.h>

namespace kalto
{
TEST(WarningKinds, ReadmeTableListsExactlyTheConvertersKinds)
{
    const auto readme = juce::File(KALTO_SOURCE_DIR).getChildFile("README.md").loadFileAsString();
    const auto section = readme.fromFirstOccurrenceOf("Warning kinds", false, false)
                             .upToFirstOccurrenceOf("###", false, false);
    juce::StringArray rows;
    for (const auto& line : juce::StringArray::fromLines(section))
        if (line.startsWith("| `") && !line.startsWith("| `kind`"))
            rows.add(line);

    juce::StringArray expected;
    for (const auto& kind : TakeWarning::kinds())
        expected.add(juce::String("| `") + kind.jsonName + "` | " +
                     (kind.concernsCapsule ? "1 to 4" : "`null`") + " | " + kind.meaning + " |");
    EXPECT_EQ(rows, expected) << "README rows:\n" << rows.joinIntoString("\n");
}
} // namespace kalto
