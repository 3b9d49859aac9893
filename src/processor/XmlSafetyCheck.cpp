#include "XmlSafetyCheck.h"

#include <cctype>
#include <string_view>

namespace kalto
{
namespace
{
bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The ASCII characters the framework's parser takes as part of a tag or attribute name.
bool isNameChar(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

// RFC 3629: no overlong forms, no surrogates, nothing beyond U+10FFFF, no sequence cut short.
bool isStrictUtf8(std::string_view text) noexcept
{
    const auto byte = [&text](std::size_t i) { return i < text.size() ? (unsigned char)text[i] : 0u; };
    const auto continues = [](unsigned int b, unsigned int low = 0x80, unsigned int high = 0xbf)
    { return b >= low && b <= high; };

    for (std::size_t i = 0; i < text.size();)
    {
        const auto b = byte(i);
        std::size_t length = 0;
        if (b < 0x80)
            length = 1;
        else if (b >= 0xc2 && b <= 0xdf)
            length = continues(byte(i + 1)) ? 2 : 0;
        else if (b >= 0xe0 && b <= 0xef)
        {
            const auto low = b == 0xe0 ? 0xa0u : 0x80u;
            const auto high = b == 0xed ? 0x9fu : 0xbfu;
            length = continues(byte(i + 1), low, high) && continues(byte(i + 2)) ? 3 : 0;
        }
        else if (b >= 0xf0 && b <= 0xf4)
        {
            const auto low = b == 0xf0 ? 0x90u : 0x80u;
            const auto high = b == 0xf4 ? 0x8fu : 0xbfu;
            length =
                continues(byte(i + 1), low, high) && continues(byte(i + 2)) && continues(byte(i + 3)) ? 4 : 0;
        }
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

class Scanner
{
public:
    Scanner(std::string_view textToScan, int limit) : text(textToScan), maxDepth(limit) {}

    bool isUnsafe() noexcept
    {
        if (!isStrictUtf8(text) || text.find("<!DOCTYPE") != std::string_view::npos)
            return true;

        while (pos < text.size())
        {
            if (text[pos] == '&')
            {
                // The parser reads an unusual entity up to the next ';', markup and all.
                if (!skipPlainEntity())
                    return countRemainingAsOpenings();
                continue;
            }
            if (text[pos] != '<')
            {
                ++pos;
                continue;
            }

            if (startsWith("<!--"))
                skipPast("-->", 4);
            else if (startsWith("<?"))
            {
                // Inside an element the parser loops forever on a processing instruction that
                // text follows: it skips the instruction, finds text and steps back before it.
                if (depth > 0)
                    return true;
                skipPast("?>", 2);
            }
            else if (startsWith("<![CDATA["))
                skipPast("]]>", 9);
            else if (startsWith("</"))
            {
                --depth;
                skipPast(">", 2);
            }
            else if (pos + 1 < text.size() && isNameChar(text[pos + 1]))
            {
                const auto tag = readStartTag();
                if (tag == Tag::unknown)
                    return countRemainingAsOpenings();
                if (tag == Tag::opening && ++depth > maxDepth)
                    return true;
            }
            else
                return countRemainingAsOpenings();
        }
        return false;
    }

private:
    enum class Tag
    {
        opening,
        empty,
        unknown
    };

    bool startsWith(std::string_view prefix) const noexcept
    {
        return text.substr(pos, prefix.size()) == prefix;
    }

    // Moves past the next terminator after skipping 'from' characters; the parser reads nothing
    // more when there is none, and neither does the scan.
    void skipPast(std::string_view terminator, std::size_t from) noexcept
    {
        const auto at = text.find(terminator, pos + from);
        pos = at == std::string_view::npos ? text.size() : at + terminator.size();
    }

    void skipSpace() noexcept
    {
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
    }

    bool skipName() noexcept
    {
        const auto start = pos;
        while (pos < text.size() && isNameChar(text[pos]))
            ++pos;
        return pos != start;
    }

    // '<' name (space* name space* '=' space* quoted-value)* space* ('>' | "/>"), as the parser
    // reads it; anything else is left to the pessimistic count.
    Tag readStartTag() noexcept
    {
        const auto tagStart = pos;
        ++pos;
        skipName();
        for (;;)
        {
            skipSpace();
            if (startsWith("/>"))
            {
                pos += 2;
                return Tag::empty;
            }
            if (startsWith(">"))
            {
                ++pos;
                return Tag::opening;
            }
            if (!skipName())
                break;
            skipSpace();
            if (!startsWith("="))
                break;
            ++pos;
            skipSpace();
            if (!startsWith("\"") && !startsWith("'"))
                break;
            const char quote = text[pos++];
            while (pos < text.size() && text[pos] != quote)
            {
                if (text[pos] != '&')
                    ++pos;
                else if (!skipPlainEntity())
                    break;
            }
            if (pos < text.size() && text[pos] != quote)
                break;
            if (pos >= text.size())
                return Tag::empty; // the parser runs out of text inside the value
            ++pos;
        }
        pos = tagStart;
        return Tag::unknown;
    }

    // An entity that the parser reads exactly as far as its ';': one of the five named ones (in
    // any letter case), &#digits; or &#xhexdigits;.
    bool skipPlainEntity() noexcept
    {
        for (std::string_view name : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        {
            if (equalsIgnoringCase(text.substr(pos + 1, name.size()), name))
            {
                pos += 1 + name.size();
                return true;
            }
        }

        auto p = pos + 1;
        if (p >= text.size() || text[p] != '#')
            return false;
        ++p;
        const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
        if (hex)
            ++p;
        const auto digitsStart = p;
        while (p < text.size() &&
               (hex ? std::isxdigit((unsigned char)text[p]) : std::isdigit((unsigned char)text[p])))
            ++p;
        const auto digits = p - digitsStart;
        if (p >= text.size() || text[p] != ';' || (hex ? digits > 8 : (digits == 0 || digits > 12)))
            return false;
        pos = p + 1;
        return true;
    }

    static bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
                return false;
        return true;
    }

    // From here on every '<' may open a level and none closes one, and any processing instruction
    // may be inside an element.
    bool countRemainingAsOpenings() noexcept
    {
        for (; pos < text.size(); ++pos)
            if (text[pos] == '<' && (++depth > maxDepth || startsWith("<?")))
                return true;
        return false;
    }

    std::string_view text;
    std::size_t pos = 0;
    int depth = 0;
    const int maxDepth;
};
} // namespace

bool XmlSafetyCheck::isUnsafe(const char* text, std::size_t size, int maxDepth) noexcept
{
    return Scanner(std::string_view(text, size), maxDepth).isUnsafe();
}
} // namespace kalto
