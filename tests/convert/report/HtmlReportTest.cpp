// The page report escapes what comes from outside (file names, error text), so a take named like
// markup cannot add markup, let alone a script, to the page; a failed take gets its reason and no
// figures.

#include "report/HtmlReport.h"

#include <gtest/gtest.h>

namespace kalto
{
namespace
{
TEST(HtmlReport, NamesFromOutsideAreEscapedAndFailedTakesGiveTheirReason)
{
    TakeRecord take;
    take.inputs = {juce::File("/card/<script>alert(1)<!-- & 'x'\".wav")};
    take.output = juce::File("/out/<b>.wav");
    take.error = "has <3> channels";
    const auto page = juce::String(HtmlReport::render(ConversionSettings{}, true, {take}, 1.0));

    EXPECT_FALSE(page.contains("<script")) << page;
    EXPECT_FALSE(page.contains("<b>") || page.contains("<!--"));
    EXPECT_TRUE(page.contains("&lt;script&gt;alert(1)&lt;!-- &amp; &#39;x&#39;&quot;.wav"));
    EXPECT_TRUE(page.contains("failed")) << page;
    EXPECT_TRUE(page.contains("has &lt;3&gt; channels"));
    EXPECT_FALSE(page.contains("direction-map"));
    EXPECT_TRUE(page.endsWith("</html>\n"));
}
} // namespace
} // namespace kalto
