#pragma once

#include <cstddef>

namespace kalto
{
// Decides, without parsing, whether XML text is safe to hand to the framework's parser. That
// parser recurses once per element level and expands entities declared in a document type
// definition, so a few kilobytes of hostile state could exhaust the stack of the thread that
// restores it; it never returns from a processing instruction followed by text inside an element;
// and it trusts its text to be UTF-8: it steps over a sequence cut short at the end and reads past
// the text, and it miscounts overlong sequences, so that names lose characters at every save.
// The text must therefore be strict UTF-8 (RFC 3629). The check follows the parser's own reading of tags,
// quoted values, comments, processing instructions, CDATA sections and closing tags; where the text leaves
// the plain ASCII forms that reading covers, every remaining '<' counts as one level deeper, so the depth is
// never underestimated.
struct XmlSafetyCheck
{
    // Stateless, for any thread: true when the text is not strict UTF-8, declares a document type, nests
    // elements deeper than maxDepth or holds a processing instruction inside an element.
    static bool isUnsafe(const char* text, std::size_t size, int maxDepth) noexcept;
};
} // namespace kalto
