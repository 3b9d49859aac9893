/*
 * Drives the editor's button groups against a real processor and compares what the host is told,
 * what the parameter holds and which artwork is visible. Input comes from two sides: simulated
 * clicks on a button, and parameter changes made as a host would make them. A recorder listens to
 * the processor for the whole life of the fixture, so a test that looks at a single action clears
 * the recorded events first.
 */
#include "editor/CorrectionFilter.h"
#include "editor/Lowcut.h"
#include "editor/MicOrientation.h"
#include "editor/OutputFormatSection.h"
#include "processor/ZedUdurudavorAudioProcessor.h"
#include "support/HostRecorder.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using testsupport::HostRecorder;

class ButtonSectionsTest : public ::testing::Test
{
protected:
    ButtonSectionsTest()
    {
        // Components start out empty, so without these bounds there would be no area to click at
        // and no pixels to render.
        correction.setBounds(39, 123, 162, 35);
        lowcut.setBounds(39, 171, 162, 35);
        format.setBounds(622, 123, 140, 35);
        orientation.setBounds(292, 391, 215, 74);
        processor.addListener(&host);
    }
    // The recorder is declared last and therefore destroyed first, so it must be unregistered here
    // while both it and the processor still exist.
    ~ButtonSectionsTest() override { processor.removeListener(&host); }

    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        // The id has to be one that the tree knows: getParameter() returns null for others, and
        // the result is dereferenced directly.
        return *processor.parameterTree->getParameter(id);
    }

    // The artwork shown agrees with the selection.
    static void expectShowsSelection(SVGButtonParameterState& button, bool selected)
    {
        EXPECT_EQ(button.isSelected(), selected);
        EXPECT_EQ(button.getSelectedImage()->isVisible(), selected);
        EXPECT_EQ(button.getUnselectedImage()->isVisible(), !selected);
    }

    // Declared before the sections because they are built from its parameter tree and ids. Members
    // are destroyed in reverse order, so the tree also outlives them.
    ZedUdurudavorAudioProcessor processor{ZedUdurudavorAudioProcessor::Analytics::disabled};
    CorrectionFilter correction{processor.parameterTree, processor.coincidenceId};
    Lowcut lowcut{processor.parameterTree, processor.highPassId};
    OutputFormatSection format{processor.parameterTree, processor.outputFormatId};
    MicOrientation orientation{processor.parameterTree, processor.orientationId};
    HostRecorder host;
};
} // namespace

TEST_F(ButtonSectionsTest, ClickOnAnUnselectedButtonIsOneGestureAndMovesTheSelection)
{
    struct Case
    {
        const char* what;
        SVGButtonParameterState& button;
        std::vector<SVGButtonParameterState*> others;
        juce::String id;
        float normalised;
    };
    // The cases share one processor and run in this order without a reset, so each relies on the
    // state left by those before it. Low-cut starts off, which makes "on" the first valid click
    // and "off" the next. The orientation goes from Upright to Endfire (1.0) and then to
    // UpsideDown, the middle of three choices (0.5). Reordering could make a case click a button
    // that is already selected.
    const Case cases[] = {
        {"low-cut on", lowcut.getOnButton(), {&lowcut.getOffButton()}, processor.highPassId, 1.0f},
        {"low-cut off", lowcut.getOffButton(), {&lowcut.getOnButton()}, processor.highPassId, 0.0f},
        {"correction off",
         correction.getOffButton(),
         {&correction.getOnButton()},
         processor.coincidenceId,
         0.0f},
        {"FuMa", format.getFumaButton(), {&format.getAmbixButton()}, processor.outputFormatId, 0.0f},
        {"ambiX", format.getAmbixButton(), {&format.getFumaButton()}, processor.outputFormatId, 1.0f},
        {"Endfire",
         orientation.getEndfireButton(),
         {&orientation.getUprightButton(), &orientation.getUpsideDownButton()},
         processor.orientationId,
         1.0f},
        {"UpsideDown",
         orientation.getUpsideDownButton(),
         {&orientation.getUprightButton(), &orientation.getEndfireButton()},
         processor.orientationId,
         0.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.events.clear();
        // The click goes to the topmost component at that point, so this fails if a drawable lying
        // on the button catches it instead.
        ASSERT_TRUE(testsupport::clickAt(c.button, {10, 8}) == &c.button)
            << "the artwork lets clicks through";

        // One begin, one value and one end, in that order. A host needs the value inside the
        // gesture to record the click as a single edit.
        EXPECT_EQ(host.sequence(), "bve");
        ASSERT_EQ(host.values().size(), 1u);
        // Exact comparison works here because 0, 0.5 and 1 have exact float representations.
        EXPECT_EQ(host.values()[0], c.normalised);
        EXPECT_EQ(host.events[0].index, parameter(c.id).getParameterIndex());
        EXPECT_EQ(parameter(c.id).getValue(), c.normalised);

        expectShowsSelection(c.button, true);
        for (auto* other : c.others)
            expectShowsSelection(*other, false);
    }
}

TEST_F(ButtonSectionsTest, ClickOnTheSelectedButtonChangesNothing)
{
    // The defaults: correction on, low-cut off, ambiX, Upright.
    for (auto* button : {&correction.getOnButton(), &lowcut.getOffButton(), &format.getAmbixButton(),
                         &orientation.getUprightButton()})
    {
        expectShowsSelection(*button, true);
        testsupport::clickAt(*button, {10, 8});
        expectShowsSelection(*button, true);
    }
    // Not even an empty begin and end pair may reach the host, as that would look like an edit.
    EXPECT_TRUE(host.events.empty());
}

TEST_F(ButtonSectionsTest, UpsideDownButtonShowsTheUprightArtworkTurnedOver)
{
    auto render = [](SVGButtonParameterState& button)
    { return button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f); };

    auto expectTurnedOver = [&]
    {
        const auto upright = render(orientation.getUprightButton());
        const auto upsideDown = render(orientation.getUpsideDownButton());
        ASSERT_EQ(upright.getBounds(), upsideDown.getBounds());

        // Pixel by pixel, one turned by 180 degrees against the other.
        const int w = upright.getWidth(), h = upright.getHeight();
        // The two counts guard each other. Two blank images would match perfectly, so more than a
        // tenth of the pixels must carry ink. Edge smoothing can differ slightly after a turn, so
        // fewer than one pixel in fifty may mismatch.
        int inked = 0, mismatched = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // A half turn maps x to w - 1 - x and y to h - 1 - y. In an image of 45 x 40
                // pixels, (0, 0) is compared with (44, 39).
                const auto a = upright.getPixelAt(x, y), b = upsideDown.getPixelAt(w - 1 - x, h - 1 - y);
                inked += a.getAlpha() > 0 ? 1 : 0;
                const bool differs = std::abs(a.getBrightness() - b.getBrightness()) > 0.05f ||
                                     std::abs((int)a.getAlpha() - (int)b.getAlpha()) > 12;
                mismatched += differs ? 1 : 0;
            }
        EXPECT_GT(inked, w * h / 10);
        EXPECT_LT(mismatched, w * h / 50);
    };

    // Endfire selected: both show their unselected artwork.
    parameter(processor.orientationId).setValueNotifyingHost(1.0f);
    expectTurnedOver();

    // Resizing, again and again, keeps the turn and the fit.
    for (int i = 0; i < 3; ++i)
    {
        orientation.setBounds(0, 0, 300, 120);
        orientation.setBounds(292, 391, 215, 74);
    }
    expectTurnedOver();
}

// The changes are made on the test's own thread, and the selection is expected to have followed by
// the time each setter returns, so no message loop is run.
TEST_F(ButtonSectionsTest, HostChangesReselectTheGroup)
{
    parameter(processor.orientationId).setValueNotifyingHost(1.0f);
    expectShowsSelection(orientation.getEndfireButton(), true);
    expectShowsSelection(orientation.getUprightButton(), false);
    expectShowsSelection(orientation.getUpsideDownButton(), false);

    parameter(processor.highPassId).setValueNotifyingHost(1.0f);
    expectShowsSelection(lowcut.getOnButton(), true);
    expectShowsSelection(lowcut.getOffButton(), false);
}
