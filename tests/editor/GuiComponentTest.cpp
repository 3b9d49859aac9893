/*
 * Pins down how a component bound to one parameter exchanges values with it. Edits go out to the
 * host only inside an open gesture, and changes come back as on_paramChanged() calls on the
 * message thread. A probe component counts those calls while a recorder lists what the host sees,
 * which lets the tests tell an immediate update from one still waiting for the message loop.
 * Changes from another thread are joined before anything is checked, so the outcome does not
 * depend on timing. The last tests cover the anchors through which a component publishes its
 * edges.
 */
#include "editor/GuiComponent.h"
#include "processor/ZedUdurudavorAudioProcessor.h"
#include "support/HostRecorder.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using testsupport::HostRecorder;

// Records each on_paramChanged() call: the thread it ran on and the value it saw.
class ProbeComponent : public GuiComponent
{
public:
    using GuiComponent::GuiComponent;

    void on_paramChanged() override
    {
        ++calls;
        ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        // The value is read from the component at the time of the call, not passed in, so a
        // delayed call sees the latest value and not the one that triggered it.
        seenValue = paramValue.load();
    }

    int calls = 0;
    bool ranOnMessageThread = false;
    float seenValue = 0.0f;
};

class GuiComponentTest : public ::testing::Test
{
protected:
    GuiComponentTest() { processor.addListener(&host); }
    ~GuiComponentTest() override { processor.removeListener(&host); }

    juce::RangedAudioParameter& rotation()
    {
        return *processor.parameterTree->getParameter(processor.rotationId);
    }

    ZedUdurudavorAudioProcessor processor{ZedUdurudavorAudioProcessor::Analytics::disabled};
    HostRecorder host;
    ProbeComponent knob{processor.parameterTree, processor.rotationId, {}};
};
} // namespace

TEST_F(GuiComponentTest, UnboundComponentIgnoresEveryParameterOperation)
{
    // The empty parameter id leaves the component unbound. Here even a valid "45" is refused,
    // whereas a bound component accepts it without a gesture.
    ProbeComponent unbound(processor.parameterTree, {}, "MainWindow");

    unbound.parameterChanged(processor.rotationId, 45.0f);
    unbound.parameterChangeStarted();
    EXPECT_FALSE(unbound.setText("45"));
    unbound.resetToDefaultValue();
    unbound.parameterChangeEnded();

    EXPECT_EQ(unbound.calls, 0);
    EXPECT_EQ(unbound.getUnmappedValue(), 0.0f);
    EXPECT_TRUE(host.events.empty());
}

TEST_F(GuiComponentTest, OpensAndClosesOneHostGestureAtATime)
{
    const int index = rotation().getParameterIndex();

    knob.parameterChangeEnded(); // nothing open: nothing to close
    EXPECT_TRUE(host.events.empty());

    // Repeated starts and ends, for example from overlapping mouse and keyboard input, must reach
    // the host as one balanced pair.
    knob.parameterChangeStarted();
    knob.parameterChangeStarted();
    knob.parameterChangeEnded();
    knob.parameterChangeEnded();

    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[0].kind, HostRecorder::Kind::begin);
    EXPECT_EQ(host.events[0].index, index);
    EXPECT_EQ(host.events[1].kind, HostRecorder::Kind::end);
    EXPECT_EQ(host.events[1].index, index);
}

TEST_F(GuiComponentTest, SendsValuesOnlyInsideItsGesture)
{
    EXPECT_TRUE(knob.setText("45")) << "a valid text is accepted even with no gesture open";
    EXPECT_TRUE(host.events.empty()) << "no gesture open: nothing sent";

    // Moves the parameter away from its default first, since a reset at the default would send
    // nothing in any case. The events are then cleared because this change is itself recorded.
    rotation().setValueNotifyingHost(rotation().convertTo0to1(30.0f));
    host.events.clear();
    knob.resetToDefaultValue();
    EXPECT_TRUE(host.events.empty()) << "no gesture open: nothing sent";
    EXPECT_EQ(rotation().convertFrom0to1(rotation().getValue()), 30.0f);

    knob.parameterChangeStarted();
    knob.resetToDefaultValue();
    knob.parameterChangeEnded();
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[1].kind, HostRecorder::Kind::value);
    // The default is 0 degrees, the middle of -180 to 180, hence 0.5 when normalised.
    EXPECT_FLOAT_EQ(host.events[1].value, 0.5f);
}

TEST_F(GuiComponentTest, SetTextSendsTextsInRangeAndRefusesTheRest)
{
    struct Case
    {
        const char* text;
        bool accepted;
        float sent; // normalised
    };
    // Degrees are normalised as (degrees + 180) / 360, so 45 is sent as 225 / 360 = 0.625. Both
    // ends of the range are accepted. Texts beyond them are refused rather than clamped, and their
    // last column is not used.
    const Case cases[] = {
        {"45", true, 0.625f}, {"-180", true, 0.0f},  {"180", true, 1.0f},
        {"200", false, 0.0f}, {"-181", false, 0.0f},
    };

    for (const auto& c : cases)
    {
        host.events.clear();
        knob.parameterChangeStarted();
        EXPECT_EQ(knob.setText(c.text), c.accepted) << c.text;
        knob.parameterChangeEnded();

        // Has to stop the test on failure: index 1 below is the value only if the events are
        // begin, value, end. Without a value it would be the end.
        ASSERT_EQ(host.count(HostRecorder::Kind::value), c.accepted ? 1 : 0) << c.text;
        if (c.accepted)
        {
            EXPECT_FLOAT_EQ(host.events[1].value, c.sent) << c.text;
        }
    }
}

TEST_F(GuiComponentTest, ResetAtTheDefaultSendsNothing)
{
    knob.parameterChangeStarted();
    knob.resetToDefaultValue();
    knob.parameterChangeEnded();

    EXPECT_EQ(host.count(HostRecorder::Kind::value), 0);
    // The gesture is still opened, as the component cannot know beforehand that no value will
    // follow.
    EXPECT_EQ(host.count(HostRecorder::Kind::begin), 1);
}

TEST_F(GuiComponentTest, MessageThreadChangeIsHandledBeforeTheSetterReturns)
{
    rotation().setValueNotifyingHost(0.25f);

    EXPECT_EQ(knob.calls, 1);
    EXPECT_TRUE(knob.ranOnMessageThread);
    // 0.25 of the 360 degree range above -180 gives -90.
    EXPECT_EQ(knob.seenValue, -90.0f) << "the cached value is the plain value in degrees";
    EXPECT_FLOAT_EQ(knob.getUnmappedValue(), 0.25f);

    // Gives a wrongly queued second update the chance to arrive, which the check before it could
    // not notice.
    testsupport::runMessageLoopFor(30);
    EXPECT_EQ(knob.calls, 1) << "no second, asynchronous call";
}

TEST_F(GuiComponentTest, BurstFromAnotherThreadGivesOneUpdateWithTheLastValue)
{
    std::thread automation(
        [this]
        {
            // Ten changes, from -50 to 40 degrees. They must collapse into one update, and that
            // update must show the last of them.
            for (int degrees = -50; degrees <= 40; degrees += 10)
                rotation().setValueNotifyingHost(rotation().convertTo0to1((float)degrees));
        });
    automation.join();

    EXPECT_EQ(knob.calls, 0) << "nothing runs on the automation thread";
    testsupport::runMessageLoopFor(50);

    EXPECT_EQ(knob.calls, 1);
    EXPECT_TRUE(knob.ranOnMessageThread);
    EXPECT_EQ(knob.seenValue, 40.0f);
}

TEST_F(GuiComponentTest, MessageThreadChangeCancelsAPendingUpdate)
{
    std::thread automation([this] { rotation().setValueNotifyingHost(rotation().convertTo0to1(10.0f)); });
    automation.join();
    // The first change has left an update waiting. This one runs on the message thread, is handled
    // at once and makes the waiting one needless. If it stayed queued, the count would reach 2
    // after the loop.
    rotation().setValueNotifyingHost(rotation().convertTo0to1(20.0f));
    EXPECT_EQ(knob.calls, 1);

    testsupport::runMessageLoopFor(50);
    EXPECT_EQ(knob.calls, 1);
    EXPECT_EQ(knob.seenValue, 20.0f);
}

TEST_F(GuiComponentTest, DestroyingAComponentDropsItsPendingUpdate)
{
    // Bound to the same parameter as the fixture's knob, so the change below leaves an update
    // pending for both. Only one of them still exists when the loop runs.
    auto temporary = std::make_unique<ProbeComponent>(processor.parameterTree, processor.rotationId, "");
    std::thread automation([this] { rotation().setValueNotifyingHost(0.75f); });
    automation.join();
    temporary.reset();

    testsupport::runMessageLoopFor(30); // would call into the deleted component
    EXPECT_EQ(knob.calls, 1) << "the component that lives on still gets its update";
}

TEST_F(GuiComponentTest, PublishesItsEdgesWhenPlaced)
{
    struct Follower : AnchorListener
    {
        void anchorValueChanged(int value, Anchor*) override { values.push_back(value); }
        std::vector<int> values;
    };

    // A component that exposes its anchors to a follower.
    struct Placed : GuiComponent
    {
        using GuiComponent::GuiComponent;
        void follow(AnchorListener& f)
        {
            for (auto* a : {leftAnchor.get(), rightAnchor.get(), topAnchor.get(), bottomAnchor.get(),
                            centreXAnchor.get(), centreYAnchor.get()})
                a->addListener(&f);
        }
    };

    Placed placed(processor.parameterTree, {}, {});
    Follower follower;
    placed.follow(follower);

    placed.setBounds(10, 20, 31, 41); // resized and moved: published twice
    ASSERT_EQ(follower.values.size(), 12u);
    // The order is left, right, top, bottom, centre x, centre y. Right is 10 + 31 = 41 and bottom
    // 20 + 41 = 61. The centres add half the size rounded down: 10 + 15 = 25 and 20 + 20 = 40.
    EXPECT_EQ(std::vector<int>(follower.values.begin(), follower.values.begin() + 6),
              (std::vector<int>{10, 41, 20, 61, 25, 40}));

    follower.values.clear();
    placed.setTopLeftPosition(-11, 0); // moved only
    // A move alone publishes all six once, including the edges whose distance from each other has
    // not changed.
    EXPECT_EQ(follower.values, (std::vector<int>{-11, 20, 0, 41, -11 + 15, 20}));
}

TEST(Anchor, FollowerAddsItsOffsetAndTellsItsListenersBeforeItsOwner)
{
    struct Recorder : AnchorListener
    {
        Recorder(const char* nameToUse, std::vector<std::string>& logToUse) : name(nameToUse), log(logToUse)
        {
        }
        void anchorValueChanged(int value, Anchor*) override { log.push_back(name + std::to_string(value)); }
        std::string name;
        // Shared by all recorders, so that the order of calls between them can be checked.
        std::vector<std::string>& log;
    };

    std::vector<std::string> log;
    Recorder leaderOwner("leaderOwner", log), followerOwner("owner", log), listener("listener", log);
    Anchor leader(&leaderOwner), follower(&followerOwner);
    follower.setOffset(5);
    follower.addListener(&listener);
    leader.addListener(&follower);

    // The follower receives 10, adds its offset of 5 and passes 15 on, first to its listener and
    // then to its owner.
    leader.publish(10);

    EXPECT_EQ(follower.getValue(), 15);
    EXPECT_EQ(log, (std::vector<std::string>{"listener15", "owner15"}))
        << "publishing skips the leader's owner";
}
