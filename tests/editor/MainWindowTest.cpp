/*
 * Builds the whole editor without a window on screen and checks its main window from outside:
 * layout, click targets, rendered pixels, the about box and the response to automation. Clicks
 * enter at the editor and find their target by position, and pixel checks read a snapshot of the
 * editor, so both depend on the order of the children as well as on their bounds. The about box
 * lies over everything else, which is why a test has to hide it before it can reach the controls
 * below. Automation runs on a second thread and becomes visible only once the message loop has
 * run.
 */
#include "BinaryData.h"
#include "editor/MainWindow.h"
#include "editor/ZedUdurudavorAudioProcessorEditor.h"
#include "processor/ZedUdurudavorAudioProcessor.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
class MainWindowTest : public ::testing::Test
{
protected:
    MainWindowTest()
        : editor(dynamic_cast<ZedUdurudavorAudioProcessorEditor*>(processor.createEditor())),
          window(*editor->getMainWindow())
    {
        editor->setVisible(true); // as the host shows it; there is no window on screen
    }

    // Delivers a click where a user's click would land: to the topmost child that takes clicks.
    void clickAt(int x, int y) { ASSERT_NE(testsupport::clickAt(*editor, {x, y}), nullptr); }

    // At scale 1 a pixel's position in the image equals its position in the window, so layout
    // coordinates can be used directly.
    juce::Image snapshot() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }

    ZedUdurudavorAudioProcessor processor{ZedUdurudavorAudioProcessor::Analytics::disabled};
    // The caller owns what createEditor() returns. The position between its neighbours matters:
    // the editor must be destroyed before its processor, and the window reference below is
    // initialised from it.
    std::unique_ptr<ZedUdurudavorAudioProcessorEditor> editor;
    MainWindow& window;
};

int brightness(juce::Colour c)
{
    // The plain mean of the three channels, from 0 to 255, with alpha left out.
    return (c.getRed() + c.getGreen() + c.getBlue()) / 3;
}
} // namespace

TEST_F(MainWindowTest, FillsAFixedSizeEditor)
{
    EXPECT_EQ(editor->getWidth(), 800);
    EXPECT_EQ(editor->getHeight(), 480);
    EXPECT_FALSE(editor->isResizable());
    EXPECT_EQ(window.getBounds(), juce::Rectangle<int>(0, 0, 800, 480));
    EXPECT_EQ(window.getAboutBox().getBounds(), window.getBounds());
    EXPECT_FALSE(window.getAboutBox().isVisible());
}

TEST_F(MainWindowTest, LogoAndWordmarkOpenTheAboutBox)
{
    struct Case
    {
        int x, y;
        bool opens;
    };
    // The edges are half-open. The logo's 40 x 30 box at (33, 33) ends with pixel (72, 62), so x
    // 73 and y 63 miss it. The wordmark's 193 x 50 box at (304, 23) ends with (496, 72), so x 497
    // misses.
    const Case cases[] = {{33, 33, true},  {72, 62, true},  {73, 33, false},  {33, 63, false},
                          {304, 23, true}, {496, 72, true}, {497, 72, false}, {400, 300, false}};

    for (const auto& c : cases)
    {
        // An about box left open by the previous case would catch the click before the logo or
        // wordmark could.
        window.getAboutBox().setVisible(false);
        clickAt(c.x, c.y);
        EXPECT_EQ(window.getAboutBox().isVisible(), c.opens) << c.x << ", " << c.y;
    }
}

TEST_F(MainWindowTest, AboutBoxTakesEveryClickAndClosesOutsideItsPanel)
{
    const auto& box = window.getAboutBox();
    clickAt(40, 40);
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(box.getPanel(), juce::Rectangle<int>(200, 120, 400, 240));

    clickAt(200, 120);
    EXPECT_TRUE(box.isVisible()) << "the panel's corner is inside";
    clickAt(40, 40);
    EXPECT_FALSE(box.isVisible()) << "over the logo, but the veil takes the click";

    clickAt(40, 40);
    // The panel starts at x 200 and is 400 wide, so its last column is 599 and a click at 600
    // already closes the box.
    clickAt(600, 120);
    EXPECT_FALSE(box.isVisible()) << "the panel's right edge is outside";
}

TEST_F(MainWindowTest, RendersTheBackgroundAndArtworkWhereTheLayoutPutsThem)
{
    const auto image = snapshot();
    ASSERT_EQ(image.getWidth(), 800);
    ASSERT_EQ(image.getHeight(), 480);

    // The background, stretched from twice the size: header band, ground and the cards.
    EXPECT_EQ(image.getPixelAt(150, 10), juce::Colour(0xffeeeeee));
    EXPECT_EQ(image.getPixelAt(400, 300), juce::Colour(0xfff3f3f3));
    EXPECT_EQ(image.getPixelAt(250, 300), juce::Colour(0xffe8e8e8));

    // The logo's disc, scaled into its 40 x 30 box: dark inside, nothing dark around the box.
    EXPECT_LT(brightness(image.getPixelAt(45, 48)), 0x20);
    // Row 31 lies just above the logo's box, which starts at y 33. A logo drawn without scaling
    // would leave dark pixels here.
    for (int x = 20; x < 90; ++x)
        EXPECT_GT(brightness(image.getPixelAt(x, 31)), 0xc0) << x;

    // The wordmark lies within its box.
    auto darkPixels = [&](juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += brightness(image.getPixelAt(x, y)) < 0x40 ? 1 : 0;
        return count;
    };
    // The wordmark's box must hold plenty of dark pixels, while the strips above, below, left and
    // right of it hold none. They begin at x 100 to keep the logo out, and their limits meet the
    // box: 23 + 50 = 73, 100 + 204 = 304 and 304 + 193 = 497.
    EXPECT_GT(darkPixels({304, 23, 193, 50}), 500);
    EXPECT_EQ(darkPixels({100, 0, 600, 23}), 0);
    EXPECT_EQ(darkPixels({100, 73, 600, 20}), 0);
    EXPECT_EQ(darkPixels({100, 0, 204, 90}), 0);
    EXPECT_EQ(darkPixels({497, 0, 200, 90}), 0);
}

TEST_F(MainWindowTest, RendersTheAboutBoxOverTheWindow)
{
    clickAt(40, 40);
    const auto image = snapshot();

    // The header's 0xee is 238, which half-transparent black turns into about 119. The tolerance
    // of 2 allows for rounding in the blend.
    EXPECT_NEAR(brightness(image.getPixelAt(150, 10)), 0xee / 2, 2) << "half-transparent black veil";
    EXPECT_EQ(image.getPixelAt(210, 300), juce::Colour(0xffe8e8e8));
    EXPECT_EQ(image.getPixelAt(200, 120), juce::Colour(0xff38393a));
    // The panel's last pixel: 200 + 400 - 1 and 120 + 240 - 1.
    EXPECT_EQ(image.getPixelAt(599, 359), juce::Colour(0xff38393a));

    // Five centred lines of text above the button, and the button's frame.
    int textRows = 0;
    // Counts pixel rows, each at most once however much ink it has. The scan starts one pixel
    // inside the panel, because the dark pixels on its edge would otherwise make every row count.
    for (int y = 121; y < 120 + 207; ++y)
    {
        bool ink = false;
        for (int x = 201; x < 599 && !ink; ++x)
            ink = brightness(image.getPixelAt(x, y)) < 0x90;
        textRows += ink ? 1 : 0;
    }
    EXPECT_GT(textRows, 5 * 6);
    EXPECT_EQ(image.getPixelAt(365, 305), juce::Colours::black);
}

TEST(AboutBox, ShowsTheProductVersionAndTheLicencesCompanyDetails)
{
    const auto lines = juce::StringArray::fromLines(AboutBox::getInformationText());
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "KALTO A-B Format Converter");
    EXPECT_EQ(lines[1], "Version 1.2.2");
    EXPECT_EQ(lines[2], KALTO_COMPANY_NAME);
    EXPECT_EQ(lines[3], KALTO_COMPANY_WEBSITE);
    EXPECT_EQ(lines[4], KALTO_COMPANY_EMAIL);

    // The build fills the licence document from the same settings, and it says concretely where
    // the source is: no placeholder is left in it.
    const juce::String licence(BinaryData::temp_binary_data_31);
    for (int i = 2; i < 5; ++i)
    {
        // Needed beside the next check, since an empty text is contained in any string.
        EXPECT_TRUE(lines[i].isNotEmpty());
        EXPECT_TRUE(licence.contains(lines[i])) << lines[i];
    }
    // The compiler joins the adjacent literals and macros into one text, so the address and the
    // contact must stand in this exact sentence.
    EXPECT_TRUE(licence.contains(" at " KALTO_SOURCE_URL " or by writing to " KALTO_COMPANY_EMAIL "."));
    EXPECT_FALSE(licence.contains("@KALTO_")) << "an unfilled placeholder";
}

TEST_F(MainWindowTest, PlacesTheSectionsBetweenTheWordmarkAndTheAboutBox)
{
    const std::pair<juce::Component*, juce::Rectangle<int>> sections[] = {
        {&window.getInputSection(), {38, 224, 169, 240}},
        {&window.getOutputSection(), {594, 224, 169, 220}},
        {&window.getMicOrientation(), {292, 391, 215, 74}},
        {&window.getCorrectionFilter(), {39, 123, 162, 35}},
        {&window.getLowcut(), {39, 171, 162, 35}},
        {&window.getOutputFormatSection(), {622, 123, 140, 35}},
        {&window.getRotation(), {290, 123, 215, 247}},
    };

    // Logo mark and wordmark first, the sections in this order, the about box last.
    ASSERT_EQ(window.getNumChildComponents(), 10);
    for (int i = 0; i < 7; ++i)
    {
        // The first two children are the logo mark and the wordmark, hence the offset of 2. Child
        // order is also drawing order from back to front, so the about box has to stay last to
        // cover the sections and take their clicks.
        EXPECT_EQ(window.getChildComponent(i + 2), sections[i].first) << i;
        EXPECT_EQ(sections[i].first->getBounds(), sections[i].second) << i;
        EXPECT_TRUE(sections[i].first->isVisible()) << i;
    }
    EXPECT_EQ(window.getChildComponent(9), &window.getAboutBox());
}

TEST_F(MainWindowTest, AutomationFromAnotherThreadReachesEveryControl)
{
    auto& tree = *processor.parameterTree;
    std::thread automation(
        [&]
        {
            tree.getParameter(processor.orientationId)->setValueNotifyingHost(1.0f);  // Endfire
            tree.getParameter(processor.outputFormatId)->setValueNotifyingHost(0.0f); // FuMa
            tree.getParameter(processor.highPassId)->setValueNotifyingHost(1.0f);
            tree.getParameter(processor.coincidenceId)->setValueNotifyingHost(0.0f);
            tree.getParameter(processor.rotationId)->setValueNotifyingHost(0.75f); // 90 degrees
        });
    automation.join();
    // The parameters have their new values by now, but the controls may only be touched on the
    // message thread, which has not processed the updates yet.
    EXPECT_TRUE(window.getMicOrientation().getUprightButton().isSelected())
        << "nothing yet on the message thread";

    testsupport::runMessageLoopFor(50);

    EXPECT_TRUE(window.getMicOrientation().getEndfireButton().isSelected());
    EXPECT_FALSE(window.getMicOrientation().getUprightButton().isSelected());
    EXPECT_TRUE(window.getOutputFormatSection().getFumaButton().isSelected());
    EXPECT_FALSE(window.getOutputFormatSection().getAmbixButton().isSelected());
    EXPECT_FALSE(window.getOutputSection().isShowingAmbixLabels());
    EXPECT_TRUE(window.getLowcut().getOnButton().isSelected());
    EXPECT_TRUE(window.getCorrectionFilter().getOffButton().isSelected());
    // 0.75 of the range is -180 + 270 = 90 degrees. The two escaped bytes are the degree sign in
    // UTF-8.
    EXPECT_EQ(window.getRotation().getTextEntry().getLabel().getText(),
              juce::String(juce::CharPointer_UTF8("90\xc2\xb0")));

    // The dial's pointer now lies to the right of its centre (window coordinates).
    const auto image = snapshot();
    // The dial's centre is at (399, 271), the sum of the section's position, the dial's offset in
    // it and 72. This pixel lies 65 to the right of it, and the next one 65 above it, where the
    // pointer must no longer be.
    EXPECT_EQ(image.getPixelAt(290 + 37 + 72 + 65, 123 + 76 + 72), juce::Colour(0xff676868));
    EXPECT_NE(image.getPixelAt(290 + 37 + 72, 123 + 76 + 7), juce::Colour(0xff676868));
}
