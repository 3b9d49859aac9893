#pragma once

#include <vector>

namespace juce
{
class Drawable;
class Font;
} // namespace juce

// Process-wide values for the DSP and the editor. The font and the SVG loader are the editor's
// and used on the message thread only.
struct Globals
{
    // The sample rates that have capsule-correction tables, in ascending order. Defined here so
    // that the DSP library, which links no GUI code, has it too.
    static inline const std::vector<int> supportedSampleRates{
        8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

    // The editor's font, the embedded typeface at height 14, built on first use (see getTavelnbk).
    // It reads as the font itself: `juce::Font f = Globals::tavelnbk;`, `g.setFont(Globals::tavelnbk)`,
    // `Globals::tavelnbk.withHeight(11.7f)`, `Globals::tavelnbk->getHeight()`.
    struct EditorFont
    {
        operator const juce::Font&() const;
        const juce::Font* operator->() const;
        // A copy at another height.
        juce::Font withHeight(float height) const;
    };
    static constexpr EditorFont tavelnbk{};

    // The one editor font, read-only; callers take sized copies.
    static const juce::Font& getTavelnbk();

    // Parses a zero-terminated SVG text into a new drawable that the caller owns; nullptr when the
    // text is not XML or not SVG.
    static juce::Drawable* getSVG(const char* svgText);
};
