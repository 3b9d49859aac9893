#include "Globals.h"

#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

const juce::Font& Globals::getTavelnbk()
{
    // Built on first use rather than during static initialisation: the framework's font list reads
    // the system's font configuration as XML when the typeface is made, and the XML code uses string
    // constants of the framework that are themselves initialised dynamically, in an order relative to
    // this file that the linker decides. The typeface is parsed from memory by FreeType and needs no
    // message manager or display. The font holds its own references to the face and the FreeType
    // library, so it stays usable after the framework's shutdown deletes its font list.
    static const juce::Font font(juce::Typeface::createSystemTypefaceFor(
        BinaryData::temp_binary_data_34, static_cast<size_t>(BinaryData::temp_binary_data_34Size)));
    return font;
}

Globals::EditorFont::operator const juce::Font&() const
{
    return getTavelnbk();
}

const juce::Font* Globals::EditorFont::operator->() const
{
    return &getTavelnbk();
}

juce::Font Globals::EditorFont::withHeight(float height) const
{
    return getTavelnbk().withHeight(height);
}

juce::Drawable* Globals::getSVG(const char* svgText)
{
    if (svgText == nullptr)
        return nullptr;

    // Each byte is one character: the artwork is plain ASCII.
    auto xml = juce::parseXML(juce::String(svgText));
    if (xml == nullptr)
        return nullptr;

    return juce::Drawable::createFromSVG(*xml).release();
}
