#include "processor/StateBlob.h"
#include "processor/XmlSafetyCheck.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

namespace
{
// The levels the parser descended into: an element counts when it holds other elements.
int depthOf(const juce::XmlElement& element)
{
    int deepest = -1;
    for (auto* child : element.getChildIterator())
        if (!child->isTextElement())
            deepest = std::max(deepest, depthOf(*child));
    return deepest + 1;
}

juce::String repeat(const juce::String& s, int times)
{
    return juce::String::repeatedString(s, times);
}

juce::MemoryBlock blobWithBytes(const char* text, size_t size)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out(blob, false);
    out.writeInt((int)kalto::StateBlob::magic);
    out.writeInt((int)size);
    out.write(text, size);
    out.writeByte(0);
    return blob;
}

juce::MemoryBlock blobWithText(const juce::String& text)
{
    return blobWithBytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

// Each text is judged with a limit of 3 levels (an element written empty, <x/>, is no level). Whenever the
// framework's parser reads a text, the depth it builds must not exceed 3 unless the check calls the text
// unsafe: the check may overestimate, never underestimate. The tricky rows hide closing tags where the parser
// does not see them, or hide markup where a naive scan would skip it.
TEST(XmlSafetyCheck, NeverUnderestimatesWhatTheParserBuilds)
{
    struct Row
    {
        const char* name;
        juce::String text;
        bool unsafe;
    };
    // Five levels, and four closing tags that a naive scan would count: it would see at most three
    // levels where the parser builds six or more.
    const auto deep = repeat("<a>", 5) + repeat("</a>", 5);
    const auto closes = repeat("</a>", 4);
    const Row rows[] = {
        {"the processor's own state", "<parameters><PARAM id=\"param_rotation\" value=\"-45\"/></parameters>",
         false},
        {"three levels and an empty element", "<a><b><c><d/></c></b></a>", false},
        {"four levels", "<a><b><c><d></d></c></b></a>", true},
        {"width does not count", "<a><b>" + repeat("<c x='1'/><c>t</c>", 500) + "</b></a>", false},
        {"spaces, single quotes and escapes", "<a  x = 'a&amp;b&#10;&#x3C;&QUOT;' ><b y=\"&lt;/b&gt;\"/></a>",
         false},
        {"markup in comments does not open", "<a><!-- <b><c><d><e> --></a>", false},
        {"closing tags inside quoted values", "<a x=\"" + closes + "\" y='/>'>" + deep + "</a>", true},
        {"closing tags inside comments", "<a><!--" + closes + "-->" + deep + "</a>", true},
        {"closing tags inside CDATA", "<a><![CDATA[" + closes + "]]>" + deep + "</a>", true},
        {"closing tags inside processing instructions", "<a><?p " + closes + " ?>" + deep + "</a>", true},
        {"an entity read up to a far ';'", "<a>&x" + closes + ";" + deep + "</a>", true},
        {"a numeric entity that swallows the quote", "<a x=\"&#x\">" + closes + "\">" + deep + "</a>", true},
        {"an unquoted value ends the tag", "<r><a x=1 \"" + deep + "\"></a></r>", true},
        {"a name that is not ASCII",
         juce::String::fromUTF8("<a\xc3\xa9 x=\"") + closes + "\">" + deep + "</a>", true},
        {"a comment inside a tag", "<a <!-- x --> y=\"" + closes + "\">" + deep + "</a>", true},
        {"a document type", "<!DOCTYPE a><a/>", true},
        {"recursive entities", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", true},
        {"names and values beyond ASCII",
         juce::String::fromUTF8("<\xc3\xa9t\xc3\xa9 a=\"\xf0\x9f\x98\x80\xe2\x82\xac\"/>"), false},
        {"a declaration before the root", "<?xml version=\"1.0\"?><?p x?><a><b/></a>", false},
        {"a processing instruction inside an element", "<a>x<?p?>y</a>", true},
        {"a processing instruction after an unusual tag", "<a x=1><?p?>y</a>", true},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const bool unsafe =
            kalto::XmlSafetyCheck::isUnsafe(row.text.toRawUTF8(), row.text.getNumBytesAsUTF8(), 3);
        EXPECT_EQ(unsafe, row.unsafe);
        if (row.text.contains("<!DOCTYPE") || row.text.contains("?>y"))
            continue; // the parser would not come back
        if (const auto xml = juce::parseXML(row.text))
        {
            EXPECT_TRUE(unsafe || depthOf(*xml) <= 3) << "parsed " << depthOf(*xml) << " levels deep";
        }
    }
}

// A small thread stack, as some hosts restore state on: the hostile blobs are ignored before the
// parser can recurse through them or read past them, while the deepest accepted state still
// restores.
TEST(XmlSafetyCheck, HostileStateIsIgnoredOnASmallStack)
{
    struct Restore : juce::Thread
    {
        Restore() : juce::Thread("restore", 512 * 1024) {}

        void run() override
        {
            auto read = [](const juce::String& text)
            {
                const auto blob = blobWithText(text);
                return kalto::StateBlob::read(blob.getData(), (int)blob.getSize());
            };
            const int limit = kalto::StateBlob::maxNestingDepth;
            deepIgnored = !read(repeat("<a>", 100000) + repeat("</a>", 100000)).isValid();
            entitiesIgnored = !read("<!DOCTYPE a [<!ENTITY e \"<a>&e;</a>\">]><a>&e;</a>").isValid();
            deepestRead = read(repeat("<a>", limit) + repeat("</a>", limit)).isValid();
            // A sequence cut short at the end of the text (by a zero byte, say) would send the
            // parser past the end of it, and an overlong one makes names lose characters at every
            // save; the parser would accept both elements.
            const auto cutShort = blobWithBytes("<a/>\xce", 5);
            const auto overlong = blobWithBytes("<P\xc0\xad"
                                                "AM/>",
                                                8);
            notUtf8Ignored = !kalto::StateBlob::read(cutShort.getData(), (int)cutShort.getSize()).isValid() &&
                             !kalto::StateBlob::read(overlong.getData(), (int)overlong.getSize()).isValid();
            tooDeepIgnored = !read(repeat("<a>", limit + 1) + repeat("</a>", limit + 1)).isValid();
        }

        bool deepIgnored = false, entitiesIgnored = false, deepestRead = false, tooDeepIgnored = false,
             notUtf8Ignored = false;
    } restore;

    ASSERT_TRUE(restore.startThread());
    ASSERT_TRUE(restore.waitForThreadToExit(60000));
    EXPECT_TRUE(restore.deepIgnored);
    EXPECT_TRUE(restore.entitiesIgnored);
    EXPECT_TRUE(restore.deepestRead);
    EXPECT_TRUE(restore.tooDeepIgnored);
    EXPECT_TRUE(restore.notUtf8Ignored);
}
