#pragma once

#include <cstddef>

// Decides, without parsing, whether XML text is safe to hand to the framework's parser. That
// parser recurses once per element level and expands entities declared in a document type
// definition, so a few kilobytes of hostile state could exhaust the stack of the thread that
// restores it. The check follows the parser's own reading of tags, quoted values, comments,
// processing instructions, CDATA sections and closing tags; where the text leaves the plain
// ASCII forms that reading covers, every remaining '<' counts as one level deeper, so the depth
// is never underestimated.
struct XmlDepthCheck
{
    // any thread: true when the text declares a document type or nests elements deeper than
    // maxDepth.
    static bool isUnsafe(const char* text, std::size_t size, int maxDepth) noexcept;
};
