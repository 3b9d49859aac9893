#include "editor/Rotation.h"
#include "processor/ZedUdurudavorAudioProcessor.h"
#include "support/HostRecorder.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testsupport::HostRecorder;

juce::String degreeSign()
{
    return juce::String::charToString((juce::juce_wchar)0x00b0);
}
using testsupport::mouseEventAt;

// The rotation section as the main window places it, with the host listening.
class RotationControlsTest : public ::testing::Test
{
protected:
    RotationControlsTest()
    {
        section.setBounds(290, 123, 215, 247);
        processor.addListener(&host);
    }
    ~RotationControlsTest() override { processor.removeListener(&host); }

    juce::RangedAudioParameter& parameter()
    {
        return *processor.parameterTree->getParameter(processor.rotationId);
    }
    float degrees() { return parameter().convertFrom0to1(parameter().getValue()); }
    void setDegrees(float value)
    {
        parameter().setValueNotifyingHost(parameter().convertTo0to1(value));
        host.events.clear();
    }

    RotationKnob& knob() { return section.getKnob(); }
    juce::Label& label() { return section.getTextEntry().getLabel(); }

    // A press, drags through the given points and a release, all in the dial's coordinates.
    void drag(juce::Point<int> from, std::initializer_list<juce::Point<int>> through)
    {
        knob().mouseDown(mouseEventAt(knob(), from));
        for (auto p : through)
            knob().mouseDrag(mouseEventAt(knob(), p));
        knob().mouseUp(mouseEventAt(knob(), through.size() > 0 ? *(through.end() - 1) : from));
    }

    // Types into the entry as a user would: a click opens the editor, keys go to it, Return commits.
    void type(const juce::String& keys)
    {
        label().showEditor();
        auto* editor = label().getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        editor->keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey));
        for (auto c : keys)
            editor->keyPressed(juce::KeyPress(c, {}, c));
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        testsupport::runMessageLoopFor(30); // the editor reports Return through the message queue
    }

    ZedUdurudavorAudioProcessor processor{ZedUdurudavorAudioProcessor::Analytics::disabled};
    Rotation section{processor.parameterTree, processor.rotationId};
    HostRecorder host;

    const juce::Point<int> centre{72, 72};
};
} // namespace

TEST_F(RotationControlsTest, DialPointsAtTheMouseInOneGesturePerDrag)
{
    struct Case
    {
        juce::Point<int> target;
        float expectedDegrees;
    };
    const Case cases[] = {
        {{72, 10}, 0.0f},   {{140, 72}, 90.0f},  {{4, 72}, -90.0f},        {{300, 72}, 90.0f},
        {{122, 23}, 45.0f}, {{72, 140}, 180.0f}, {{72 - 30, -500}, -3.0f},
    };

    for (const auto& c : cases)
    {
        setDegrees(30.0f);
        drag(centre + juce::Point<int>(0, -20), {centre + juce::Point<int>(5, 5), c.target});

        // Straight below is either end of the range, which is the same direction.
        EXPECT_EQ(std::abs(degrees()), std::abs(c.expectedDegrees)) << c.target.toString();
        EXPECT_EQ(host.sequence(), "bvve") << c.target.toString();
        EXPECT_FALSE(knob().isTouched());
    }
}

TEST_F(RotationControlsTest, DragThatStartsOutsideTheDialChangesNothing)
{
    setDegrees(30.0f);
    // The corner of the dial's square lies outside its circle; the drag then crosses the dial.
    drag({2, 2}, {centre, {140, 72}});

    EXPECT_EQ(degrees(), 30.0f);
    EXPECT_TRUE(host.events.empty());
    EXPECT_FALSE(knob().isTouched());
}

TEST_F(RotationControlsTest, CommandClickAndDoubleClickResetInOneGestureEach)
{
    setDegrees(45.0f);
    const auto command = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    knob().mouseDown(mouseEventAt(knob(), centre, command));
    EXPECT_TRUE(knob().isTouched());
    knob().mouseUp(mouseEventAt(knob(), centre, command));

    EXPECT_EQ(degrees(), 0.0f);
    EXPECT_EQ(host.sequence(), "bve") << "the release closes nothing more";
    EXPECT_FLOAT_EQ(host.values()[0], 0.5f);

    // The framework delivers a double click after the second release.
    setDegrees(-60.0f);
    for (int clicks : {1, 2})
    {
        knob().mouseDown(mouseEventAt(knob(), centre, {}, clicks));
        knob().mouseUp(mouseEventAt(knob(), centre, {}, clicks));
    }
    knob().mouseDoubleClick(mouseEventAt(knob(), centre, {}, 2));

    EXPECT_EQ(degrees(), 0.0f);
    EXPECT_EQ(host.sequence(), "bebebve") << "two plain presses, then the reset";

    // Outside the circle a double click does nothing.
    setDegrees(-60.0f);
    knob().mouseDoubleClick(mouseEventAt(knob(), {1, 143}, {}, 2));
    EXPECT_EQ(degrees(), -60.0f);
    EXPECT_TRUE(host.events.empty());
}

TEST_F(RotationControlsTest, DialDrawsItsPointerAtTheAngle)
{
    // The middle of the pointer, 7 pixels inside the rim, at an angle clockwise from straight up.
    auto pointerPixel = [](const juce::Image& image, float angleDegrees)
    {
        const float radians = angleDegrees / 180.0f * juce::MathConstants<float>::pi;
        const float r = 72.0f - 7.0f;
        return image.getPixelAt((int)std::lround(72.0f + r * std::sin(radians)),
                                (int)std::lround(72.0f - r * std::cos(radians)));
    };

    const juce::Colour pointer(0xff676868), face(0xfff3f3f3);
    for (float angle : {0.0f, 90.0f, -90.0f, 180.0f, 135.0f, -30.0f})
    {
        setDegrees(angle);
        const auto image = knob().createComponentSnapshot(knob().getLocalBounds(), false, 1.0f);
        EXPECT_EQ(pointerPixel(image, angle), pointer) << angle;
        EXPECT_EQ(pointerPixel(image, angle + 90.0f), face) << angle << ": nothing a quarter turn on";
    }
}

TEST_F(RotationControlsTest, EntryCommitsTypedAnglesAndRestoresRefusedOnes)
{
    struct Case
    {
        float before;
        const char* typed;
        const char* shown;
        float after;
    };
    const Case cases[] = {
        {30.0f, "45", "45°", 45.0f},
        {30.0f, "-180", "-180°", -180.0f},
        {30.0f, "-1805", "-180°", -180.0f}, // the fifth character is refused
        {30.0f, "4x5", "45°", 45.0f},       // only digits and minus get in
        {30.0f, "", "0°", 0.0f},
        // Out of range: the text from before comes back.
        {30.0f, "200", "30°", 30.0f},
        {-5.0f, "-999", "-5°", -5.0f},
    };

    for (const auto& c : cases)
    {
        setDegrees(c.before);
        ASSERT_EQ(label().getText(), juce::String((int)c.before) + degreeSign());
        type(c.typed);

        EXPECT_EQ(label().getText(), juce::String(juce::CharPointer_UTF8(c.shown))) << c.typed;
        EXPECT_EQ(degrees(), c.after) << c.typed;
        // One gesture with one value: the new angle, or for a refused entry the angle from before,
        // sent again.
        EXPECT_EQ(host.sequence(), "bve") << c.typed;
        ASSERT_EQ(host.values().size(), 1u) << c.typed;
        EXPECT_FLOAT_EQ(host.values()[0], parameter().convertTo0to1(c.after)) << c.typed;
    }
}
