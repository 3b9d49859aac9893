#pragma once

#include <vector>

namespace juce
{
class Drawable;
class Font;
} // namespace juce

// Process-wide values for the DSP and the editor.
struct Globals
{
    // The sample rates that have capsule-correction tables, in ascending order. Defined here so
    // that the DSP library, which links no GUI code, has it too.
    static inline const std::vector<int> supportedSampleRates{44100, 48000, 88200, 96000, 192000};

    // The editor's font, the embedded typeface at height 14, built on first use (see getTavelnbk).
    // It reads as the font itself: `juce::Font f = Globals::tavelnbk;`, `g.setFont(Globals::tavelnbk)`,
    // `Globals::tavelnbk.withHeight(11.7f)`, `Globals::tavelnbk->getHeight()`.
    struct EditorFont
    {
        // message thread
        operator const juce::Font&() const;
        // message thread
        const juce::Font* operator->() const;
        // message thread: a copy at another height.
        juce::Font withHeight(float height) const;
    };
    static constexpr EditorFont tavelnbk{};

    // message thread: the one editor font, read-only; callers take sized copies.
    static const juce::Font& getTavelnbk();

    // Parses a zero-terminated SVG text into a new drawable that the caller owns; nullptr when the
    // text is not XML or not SVG.
    // message thread
    static juce::Drawable* getSVG(const char* svgText);
};
