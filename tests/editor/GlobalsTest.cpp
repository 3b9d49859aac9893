/*
 * Checks the shared font and the SVG loader, then fits each listed artwork into its layout box.
 * The font is one shared object that callers copy before changing it, while the loader must give a
 * separate drawable on each call, or null when the text is no SVG. The artwork test builds on the
 * loader and repeats the layout's fit, so a drawing that is too small for its box shows up here
 * and not just on screen.
 */
#include "BinaryData.h"
#include "Globals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
std::unique_ptr<juce::Drawable> loadSvg(const char* text)
{
    // Takes ownership straight away, so each drawable is deleted when its test ends, even if an
    // assertion leaves early.
    return std::unique_ptr<juce::Drawable>(Globals::getSVG(text));
}
} // namespace

TEST(Globals, FontIsTheEmbeddedTypefaceAtHeight14AndCopiesLeaveItAlone)
{
    const juce::Font& font = Globals::tavelnbk;
    // Compares addresses and not values: a conversion that handed out a temporary copy would have
    // equal properties but fail here.
    EXPECT_EQ(&font, &Globals::getTavelnbk());
    EXPECT_EQ(font.getHeight(), 14.0f);
    EXPECT_EQ(font.getHorizontalScale(), 1.0f);
    EXPECT_EQ(font.getExtraKerningFactor(), 0.0f);
    EXPECT_FALSE(font.isUnderlined());
    EXPECT_EQ(font.getTypefaceName(), "Manrope");
    EXPECT_GT(font.getStringWidthFloat("Show EULA"), 0.0f) << "the glyphs come from the embedded face";

    juce::Font entryFont = Globals::tavelnbk;
    entryFont.setHeight(11.7f);
    EXPECT_EQ(entryFont.getHeight(), 11.7f);
    EXPECT_EQ(Globals::tavelnbk.withHeight(13.2f).getHeight(), 13.2f);
    // The copy was set to 11.7 and withHeight() returned a new font of 13.2. The shared one must
    // still be 14, or one control could resize the text of the others.
    EXPECT_EQ(Globals::tavelnbk->getHeight(), 14.0f);
    EXPECT_EQ(entryFont.getTypefacePtr(), font.getTypefacePtr()) << "copies share the one typeface";
}

TEST(Globals, GetSvgGivesIndependentDrawables)
{
    // The same resource is loaded twice on purpose, since a cached drawable would come back as the
    // same object.
    auto first = loadSvg(BinaryData::temp_binary_data_21);
    auto second = loadSvg(BinaryData::temp_binary_data_21);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first.get(), second.get());

    const auto bounds = second->getDrawableBounds();
    // A half turn about (45, 40) and a hidden child are changes that one user of the artwork may
    // make. Neither may show in the second drawable.
    first->setTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::pi, 45.0f, 40.0f));
    first->getChildComponent(0)->setVisible(false);

    EXPECT_TRUE(second->getTransform().isIdentity());
    EXPECT_EQ(second->getDrawableBounds(), bounds);
    EXPECT_TRUE(second->getChildComponent(0)->isVisible());
}

TEST(Globals, GetSvgRefusesTextsThatAreNotSvg)
{
    // An empty text, plain words, a root element that is never closed, and well-formed XML whose
    // root is not an svg element.
    for (const char* text : {"", "not xml at all", "<svg xmlns=\"http://www.w3.org/2000/svg\">", "<html/>"})
        EXPECT_EQ(loadSvg(text), nullptr) << text;
    EXPECT_EQ(loadSvg(nullptr), nullptr);
}

// Every piece of artwork is drawn fitted into a fixed box of the layout. Each must parse, and must be
// at least as large as its box in one direction, so that the fit scales it to the box's edges
// instead of leaving it small in the middle.
TEST(Globals, EveryArtworkParsesAndFillsItsLayoutBox)
{
    struct Artwork
    {
        int number;
        const char* data;
        float width, height;
        bool mayGrow; // fitted without the scale-down-only rule
    };
    using namespace BinaryData;
    // A resource is checked only if it has an entry here with the size of its box. The number
    // serves just to name it in failure messages.
    const Artwork artworks[] = {
        {0, temp_binary_data_0, 193, 50, true},     {1, temp_binary_data_1, 40, 30, false},
        {2, temp_binary_data_2, 78, 17, false},     {3, temp_binary_data_3, 78, 17, false},
        {5, temp_binary_data_5, 162, 35, false},    {6, temp_binary_data_6, 45, 17, false},
        {7, temp_binary_data_7, 45, 17, false},     {8, temp_binary_data_8, 45, 17, false},
        {9, temp_binary_data_9, 45, 17, false},     {10, temp_binary_data_10, 169, 240, false},
        {12, temp_binary_data_12, 162, 35, false},  {13, temp_binary_data_13, 45, 17, false},
        {14, temp_binary_data_14, 45, 17, false},   {15, temp_binary_data_15, 45, 17, false},
        {16, temp_binary_data_16, 45, 17, false},   {17, temp_binary_data_17, 215, 74, false},
        {18, temp_binary_data_18, 45, 40, false},   {19, temp_binary_data_19, 45, 40, false},
        {20, temp_binary_data_20, 45, 40, false},   {21, temp_binary_data_21, 45, 40, false},
        {24, temp_binary_data_24, 140, 35, false},  {25, temp_binary_data_25, 45, 17, false},
        {26, temp_binary_data_26, 45, 17, false},   {27, temp_binary_data_27, 169, 220, false},
        {28, temp_binary_data_28, 169, 220, false}, {29, temp_binary_data_29, 215, 247, false},
    };

    for (const auto& a : artworks)
    {
        const auto name = "temp_binary_data_" + std::to_string(a.number);
        auto drawable = loadSvg(a.data);
        ASSERT_NE(drawable, nullptr) << name;

        const juce::Rectangle<float> box(0, 0, a.width, a.height);
        const auto placement =
            a.mayGrow ? juce::RectanglePlacement::centred
                      : juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
        // With onlyReduceInSize, a 30 x 20 drawing in a 45 x 40 box keeps its size and touches no
        // edge, so it would fail below. Where growth is allowed it would be scaled by min(1.5, 2)
        // to 45 x 30 and fill the width.
        drawable->setTransformToFit(box, placement);
        // Fitting sets only the transform. The drawable's bounds stay in its own coordinates and
        // must be mapped to be comparable with the box.
        const auto placed = drawable->getDrawableBounds().transformedBy(drawable->getTransform());

        EXPECT_TRUE(box.expanded(0.01f).contains(placed))
            << name << ": " << placed.toString() << " in " << box.toString();
        // One filled direction is enough, because a fit that keeps the proportions leaves a gap in
        // the other unless the shapes agree. The hundredth of a pixel absorbs float rounding.
        const bool fillsWidth = placed.getWidth() > a.width - 0.01f;
        const bool fillsHeight = placed.getHeight() > a.height - 0.01f;
        EXPECT_TRUE(fillsWidth || fillsHeight)
            << name << ": " << placed.toString() << " in " << box.toString();
    }
}
