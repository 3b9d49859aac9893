#include "report/DisplayWidth.h"

#include <clocale>
#include <cwchar>
#include <locale.h>

namespace kalto
{
namespace
{
// The C library's tables need a UTF-8 character type; the program's own locale is left alone (it is
// usually "C", where any non-ASCII character has no width), and only this thread borrows one.
class Utf8CharacterType
{
public:
    Utf8CharacterType() : utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0))
    {
        if (utf8 != (locale_t)0)
            previous = uselocale(utf8);
    }
    ~Utf8CharacterType()
    {
        if (utf8 != (locale_t)0)
        {
            uselocale(previous);
            freelocale(utf8);
        }
    }
    Utf8CharacterType(const Utf8CharacterType&) = delete;
    Utf8CharacterType& operator=(const Utf8CharacterType&) = delete;

    bool available() const noexcept { return utf8 != (locale_t)0; }

private:
    locale_t utf8;
    locale_t previous = (locale_t)0;
};
} // namespace

int DisplayWidth::of(const juce::String& text)
{
    const Utf8CharacterType characterType;
    int columns = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!characterType.available())
            columns += 1;
        else if (const int width = ::wcwidth((wchar_t)c); width > 0)
            columns += width; // control characters (-1) and combining marks (0) take no column
    }
    return columns;
}

juce::String DisplayWidth::padded(const juce::String& text, int width)
{
    return text + juce::String::repeatedString(" ", juce::jmax(0, width - of(text)));
}
} // namespace kalto
