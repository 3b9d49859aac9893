/*
 * Checks that the embedded texts are terminated, the SVGs parse, the background image and typeface
 * load, and the artwork lands on fixed pixels. The layout tests pass an SVG through fittedSvg,
 * which stores the fit as the drawable's transform and leaves its shapes alone. They then read
 * positions through placedBounds or placedChildBounds, which apply that transform, so expected
 * values are pixels in the box given to the fit.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"

#include <cstring>

namespace
{
struct TextResource
{
    const char* data;
    int size;
};

// Every entry except temp_binary_data_31, the RTF licence text, has to be an SVG, because the
// parsing test skips only that one. Binary resources such as the image stay out, as strlen cannot
// measure them.
const TextResource textResources[] = {
    {BinaryData::temp_binary_data_0, BinaryData::temp_binary_data_0Size},
    {BinaryData::temp_binary_data_1, BinaryData::temp_binary_data_1Size},
    {BinaryData::temp_binary_data_2, BinaryData::temp_binary_data_2Size},
    {BinaryData::temp_binary_data_3, BinaryData::temp_binary_data_3Size},
    {BinaryData::temp_binary_data_5, BinaryData::temp_binary_data_5Size},
    {BinaryData::temp_binary_data_6, BinaryData::temp_binary_data_6Size},
    {BinaryData::temp_binary_data_7, BinaryData::temp_binary_data_7Size},
    {BinaryData::temp_binary_data_8, BinaryData::temp_binary_data_8Size},
    {BinaryData::temp_binary_data_9, BinaryData::temp_binary_data_9Size},
    {BinaryData::temp_binary_data_10, BinaryData::temp_binary_data_10Size},
    {BinaryData::temp_binary_data_12, BinaryData::temp_binary_data_12Size},
    {BinaryData::temp_binary_data_13, BinaryData::temp_binary_data_13Size},
    {BinaryData::temp_binary_data_14, BinaryData::temp_binary_data_14Size},
    {BinaryData::temp_binary_data_15, BinaryData::temp_binary_data_15Size},
    {BinaryData::temp_binary_data_16, BinaryData::temp_binary_data_16Size},
    {BinaryData::temp_binary_data_17, BinaryData::temp_binary_data_17Size},
    {BinaryData::temp_binary_data_18, BinaryData::temp_binary_data_18Size},
    {BinaryData::temp_binary_data_19, BinaryData::temp_binary_data_19Size},
    {BinaryData::temp_binary_data_20, BinaryData::temp_binary_data_20Size},
    {BinaryData::temp_binary_data_21, BinaryData::temp_binary_data_21Size},
    {BinaryData::temp_binary_data_24, BinaryData::temp_binary_data_24Size},
    {BinaryData::temp_binary_data_25, BinaryData::temp_binary_data_25Size},
    {BinaryData::temp_binary_data_26, BinaryData::temp_binary_data_26Size},
    {BinaryData::temp_binary_data_27, BinaryData::temp_binary_data_27Size},
    {BinaryData::temp_binary_data_28, BinaryData::temp_binary_data_28Size},
    {BinaryData::temp_binary_data_29, BinaryData::temp_binary_data_29Size},
    {BinaryData::temp_binary_data_31, BinaryData::temp_binary_data_31Size},
};

// The caller owns the result, which is null when the text does not parse as XML or gives no
// drawable.
std::unique_ptr<juce::Drawable> loadSvg(const char* data, int size)
{
    auto xml = juce::parseXML(juce::String::fromUTF8(data, size));
    return xml != nullptr ? juce::Drawable::createFromSVG(*xml) : nullptr;
}

// Fits the drawable into box as the editor's sections do: centred, scaled down only.
std::unique_ptr<juce::Drawable> fittedSvg(const char* data, int size, juce::Rectangle<float> box)
{
    auto drawable = loadSvg(data, size);
    // Proportions are kept, so the tighter side decides: a 200 by 100 drawing in a 100 by 100 box
    // becomes 100 by 50 and starts at y = 25. A 50 by 50 drawing keeps its size.
    if (drawable != nullptr)
        drawable->setTransformToFit(box, juce::RectanglePlacement::centred |
                                             juce::RectanglePlacement::onlyReduceInSize);
    return drawable;
}

juce::Rectangle<float> placedBounds(const juce::Drawable& drawable)
{
    // getDrawableBounds leaves out the drawable's own transform, which holds the fit, so it is
    // applied here.
    return drawable.getDrawableBounds().transformedBy(drawable.getTransform());
}

// Bounds, in the parent's pixels, of the shape that carries the given SVG id.
juce::Rectangle<float> placedChildBounds(const juce::Drawable& drawable, const char* id)
{
    // The search covers direct children only, so a shape inside a nested group is not found.
    auto* child = dynamic_cast<juce::Drawable*>(drawable.findChildWithID(id));
    // An unknown id gives an empty rectangle at the origin, which fails the position checks in the
    // tests below.
    if (child == nullptr)
        return {};
    // The order matters: the child's transform leads into the root's coordinates, and the root's
    // leads from there into the box.
    return child->getDrawableBounds().transformedBy(
        child->getTransform().followedBy(drawable.getTransform()));
}

void expectRect(juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance)
{
    EXPECT_NEAR(actual.getX(), expected.getX(), tolerance) << actual.toString();
    EXPECT_NEAR(actual.getY(), expected.getY(), tolerance) << actual.toString();
    EXPECT_NEAR(actual.getWidth(), expected.getWidth(), tolerance) << actual.toString();
    EXPECT_NEAR(actual.getHeight(), expected.getHeight(), tolerance) << actual.toString();
}
} // namespace

TEST(BinaryData, TextResourcesEndWithAZeroByteThatTheSizeLeavesOut)
{
    for (const auto& r : textResources)
    {
        ASSERT_GT(r.size, 0);
        // strlen stops at the first zero, so equality shows both that a zero follows the last byte
        // and that none comes earlier.
        EXPECT_EQ(std::strlen(r.data), static_cast<size_t>(r.size));
    }
    EXPECT_EQ(std::strncmp(BinaryData::temp_binary_data_31, "{\\rtf1", 6), 0);
    EXPECT_EQ(juce::String(BinaryData::temp_binary_data_31).indexOf("@KALTO_"), -1)
        << "the licence document is the configured one";
}

TEST(BinaryData, EverySvgParsesIntoACompositeDrawable)
{
    for (const auto& r : textResources)
    {
        if (r.data == BinaryData::temp_binary_data_31)
            continue;
        auto drawable = loadSvg(r.data, r.size);
        ASSERT_NE(drawable, nullptr);
        // Looking up shapes by id, as placedChildBounds does, needs a drawable that has children.
        EXPECT_NE(dynamic_cast<juce::DrawableComposite*>(drawable.get()), nullptr);
    }
}

TEST(BinaryData, BackgroundIsA1600By960Image)
{
    auto image = juce::ImageFileFormat::loadFrom(BinaryData::temp_binary_data_4,
                                                 static_cast<size_t>(BinaryData::temp_binary_data_4Size));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 1600);
    EXPECT_EQ(image.getHeight(), 960);
}

TEST(BinaryData, TypefaceLoadsWithItsOwnFamilyName)
{
    auto typeface = juce::Typeface::createSystemTypefaceFor(
        BinaryData::temp_binary_data_34, static_cast<size_t>(BinaryData::temp_binary_data_34Size));
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getName(), "Manrope");
}

// The fit the framework computes from the shapes' bounds puts the artwork where the layout needs
// it: the format buttons fill their boxes (the wide ambiX box included) and the scale rules of the
// meters cover the top pixel row of a strip standing at their level.
TEST(BinaryData, ArtworkLandsOnTheLayoutsPixels)
{
    using BinaryData::temp_binary_data_2, BinaryData::temp_binary_data_2Size;
    using BinaryData::temp_binary_data_24, BinaryData::temp_binary_data_24Size;
    using BinaryData::temp_binary_data_26, BinaryData::temp_binary_data_26Size;
    // Each box has exactly the size the artwork must reach. Smaller artwork is not enlarged and
    // other proportions leave a gap, so either one fails.
    expectRect(placedBounds(*fittedSvg(temp_binary_data_2, temp_binary_data_2Size, {0, 0, 78, 17})),
               {0, 0, 78, 17}, 0.01f);
    expectRect(placedBounds(*fittedSvg(temp_binary_data_24, temp_binary_data_24Size, {0, 0, 140, 35})),
               {0, 0, 140, 35}, 0.01f);
    expectRect(placedBounds(*fittedSvg(temp_binary_data_26, temp_binary_data_26Size, {0, 0, 45, 17})),
               {0, 0, 45, 17}, 0.01f);

    struct Meter
    {
        const char* data;
        int size;
        float height;
    };
    // The first box is 20 pixels taller than the others, yet the same rows apply to all three.
    const Meter meters[] = {{BinaryData::temp_binary_data_10, BinaryData::temp_binary_data_10Size, 240},
                            {BinaryData::temp_binary_data_27, BinaryData::temp_binary_data_27Size, 220},
                            {BinaryData::temp_binary_data_28, BinaryData::temp_binary_data_28Size, 220}};
    // The rows lie 20 pixels apart from 22 to 182, but the last step is 19, so one fixed step
    // cannot replace the table.
    const std::pair<const char*, float> rows[] = {
        {"scale0", 22},    {"scale-6", 42},   {"scale-12", 62},  {"scale-18", 82},  {"scale-24", 102},
        {"scale-30", 122}, {"scale-36", 142}, {"scale-42", 162}, {"scale-48", 182}, {"scale-54", 201}};
    for (const auto& m : meters)
    {
        auto drawable = fittedSvg(m.data, m.size, {0, 0, 169, m.height});
        for (const auto& [id, row] : rows)
        {
            auto rule = placedChildBounds(*drawable, id);
            // The two checks together demand a rule exactly one pixel high and on the pixel grid:
            // scale0 spans 22 to 23.
            EXPECT_NEAR(rule.getY(), row, 0.02f) << id;
            EXPECT_NEAR(rule.getBottom(), row + 1, 0.02f) << id;
        }
    }
}

TEST(BinaryData, DialRingIsCentredOnTheKnob)
{
    // The expected centre, 109.5 and 148.5, is not the middle of this box, which is 107.5 and
    // 123.5.
    auto drawable =
        fittedSvg(BinaryData::temp_binary_data_29, BinaryData::temp_binary_data_29Size, {0, 0, 215, 247});
    // Dots at 0, 90, 180 and 270 degrees clockwise from the top: their centres meet at the knob's.
    auto top = placedChildBounds(*drawable, "dot0").getCentre();
    // The ids advance by 18 for each quarter turn, so one dot is 5 degrees.
    auto right = placedChildBounds(*drawable, "dot18").getCentre();
    auto bottom = placedChildBounds(*drawable, "dot36").getCentre();
    auto left = placedChildBounds(*drawable, "dot54").getCentre();
    // Averaging opposite dots cancels the ring's radius, so these four checks test its centre
    // alone.
    EXPECT_NEAR((top.x + bottom.x) / 2, 109.5f, 0.02f);
    EXPECT_NEAR((left.y + right.y) / 2, 148.5f, 0.02f);
    EXPECT_NEAR((top.y + bottom.y) / 2, 148.5f, 0.02f);
    EXPECT_NEAR((left.x + right.x) / 2, 109.5f, 0.02f);
    // The bottom dot's centre must lie below y = 222. As top and bottom average to 148.5, the top
    // dot is equally far out within the tolerance.
    EXPECT_GT(bottom.y - 148.5f, 72.5f + 1.0f) << "the ring lies outside the knob";
}
