/*
 * Checks how the processor saves its parameters to a binary blob and restores them from one. Each
 * test starts with a fresh processor and a listener on its parameters, then either saves and
 * inspects the bytes and text, or restores a hand-built blob and reads the live values back.
 * Settings exist twice, as live parameter values and as entries in the state tree that is written
 * out. Several tests therefore call copyState between changing a value and looking at the text.
 */
#include "processor/StateBlob.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Keeps notifications in arrival order. An empty list shows that a restore notified nobody, and
// the ids show which parameters moved.
struct ChangeCounter : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged(const juce::String& id, float value) override { calls.push_back({id, value}); }
    std::vector<std::pair<juce::String, float>> calls;
};

class SavedState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto* id : ids)
            processor.parameterTree->addParameterListener(id, &counter);
    }

    // The listeners come off before the members are destroyed. The counter is declared after the
    // processor, so it dies first, and a listener still registered then would leave the
    // processor's tree holding a dangling pointer.
    void TearDown() override
    {
        for (auto* id : ids)
            processor.parameterTree->removeParameterListener(id, &counter);
    }

    // Returns the live values in the order of ids: high pass, coincidence, rotation, orientation,
    // output format. The expected vectors below rely on that order, so adding or moving an id
    // changes them too.
    std::vector<float> realValues()
    {
        std::vector<float> values;
        for (auto* id : ids)
            values.push_back(processor.parameterTree->getRawParameterValue(id)->load());
        return values;
    }

    // Takes the value in the parameter's own units, such as degrees. setValueNotifyingHost expects
    // the 0 to 1 range, hence the conversion first.
    void setReal(const char* id, float real)
    {
        auto* p = processor.parameterTree->getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(real));
    }

    // Builds a blob by hand: four bytes of magic, four bytes of text length, the UTF-8 text and a
    // zero byte, with both integers little-endian. The length leaves out the zero byte, so an
    // empty text still gives a 9-byte blob with length 0.
    juce::MemoryBlock blobOf(const juce::String& xml)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out(block, false);
        out.writeInt((int)kalto::StateBlob::magic);
        out.writeInt((int)xml.getNumBytesAsUTF8());
        out.write(xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        out.writeByte(0);
        // Flushing trims the block to the bytes written. The stream may have grown it further, and
        // it has to be exact before it is returned.
        out.flush();
        return block;
    }

    void restore(const juce::MemoryBlock& block)
    {
        processor.setStateInformation(block.getData(), (int)block.getSize());
    }

    static constexpr const auto& ids = kalto::parameters::ids;
    ZedUdurudavorAudioProcessor processor{ZedUdurudavorAudioProcessor::Analytics::disabled};
    ChangeCounter counter;
};
} // namespace

TEST_F(SavedState, FreshBlobHasHeaderXmlAndTerminator)
{
    processor.parameterTree->copyState(); // the periodic flush copies the values into the tree

    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto* bytes = static_cast<const juce::uint8*>(block.getData());

    // Nine bytes is the least a blob can have: 4 for the magic, 4 for the length and 1 for the
    // terminator.
    ASSERT_GE(block.getSize(), 9u);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    // The last byte is cast to unsigned before the shift, because a value of 128 or more moved up
    // by 24 bits would not fit a signed int.
    const juce::uint32 length =
        bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((juce::uint32)bytes[7] << 24);
    EXPECT_EQ(length, block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const juce::String text(juce::CharPointer_UTF8((const char*)bytes + 8), length);
    EXPECT_EQ(text, "<parameters>"
                    "<PARAM id=\"param_highPass\" value=\"0\"/>"
                    "<PARAM id=\"param_coincidence\" value=\"1\"/>"
                    "<PARAM id=\"param_rotation\" value=\"0\"/>"
                    "<PARAM id=\"param_orientation\" value=\"0\"/>"
                    "<PARAM id=\"param_outputFormat\" value=\"1\"/>"
                    "</parameters>");
}

TEST_F(SavedState, SaveRightAfterAChangeHoldsTheNewValue)
{
    setReal("param_rotation", -45); // no periodic copy into the tree has run since

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    // Reading the blob back as a tree checks what was really written, not the live parameter,
    // which already holds -45.
    const auto tree = kalto::StateBlob::read(saved.getData(), (int)saved.getSize());
    EXPECT_EQ(tree.getChildWithProperty("id", "param_rotation")["value"].toString(), "-45");
}

TEST_F(SavedState, RoundTripKeepsEverySettingAndTheText)
{
    // Each value differs from its default (0, 1, 0, 0, 1), so an entry lost on the way would show
    // up as a mismatch.
    setReal("param_highPass", 1);
    setReal("param_coincidence", 0);
    setReal("param_rotation", -45);
    setReal("param_orientation", 2);
    setReal("param_outputFormat", 0);
    processor.parameterTree->copyState();

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    ZedUdurudavorAudioProcessor other{ZedUdurudavorAudioProcessor::Analytics::disabled};
    other.setStateInformation(saved.getData(), (int)saved.getSize());
    for (auto* id : ids)
        EXPECT_EQ(other.parameterTree->getRawParameterValue(id)->load(),
                  processor.parameterTree->getRawParameterValue(id)->load())
            << id;

    // Saving the restored processor must give identical bytes, so repeated saving and loading
    // cannot make the text drift.
    juce::MemoryBlock again;
    other.getStateInformation(again);
    EXPECT_EQ(again, saved);
    EXPECT_TRUE(kalto::StateBlob::toXmlText(other.parameterTree->state).contains("value=\"-45\""));
}

TEST_F(SavedState, UnusableBlobsChangeNothing)
{
    // 30 is not the default, so a restore that wrongly reset the parameters would be noticed. The
    // change itself notifies the counter, which is why it is cleared afterwards.
    setReal("param_rotation", 30);
    counter.calls.clear();
    const auto before = realValues();

    auto good = blobOf("<parameters><PARAM id=\"param_rotation\" value=\"90\"/></parameters>");
    auto badMagic = good;
    static_cast<char*>(badMagic.getData())[0] ^= 1;
    auto zeroLength = good;
    std::memset(static_cast<char*>(zeroLength.getData()) + 4, 0, 4);
    auto negativeLength = good;
    // Four 0xff bytes read as a signed 32-bit length give -1.
    std::memset(static_cast<char*>(negativeLength.getData()) + 4, 0xff, 4);
    // A complete header with nothing after it, one byte short of the smallest blob.
    juce::MemoryBlock eightBytes(good.getData(), 8);

    const juce::MemoryBlock cases[] = {
        eightBytes,
        badMagic,
        zeroLength,
        negativeLength,
        blobOf(""),
        blobOf("<parameters><PARAM"),
        blobOf("not xml at all"),
    };
    for (const auto& blob : cases)
        restore(blob);
    processor.setStateInformation(nullptr, 0);

    EXPECT_EQ(realValues(), before);
    EXPECT_TRUE(counter.calls.empty());
}

TEST_F(SavedState, ValuesAreSnappedAndClampedAndMissingOnesReturnToDefault)
{
    struct Case
    {
        const char* value;
        float expected;
    };
    // The cases run in sequence on one processor, each starting from the value the last one left.
    // 45.6 snaps to the whole degree 46, 400 and -999 stop at the range ends, and "abc" moves the
    // value from -180 to 0.
    const Case cases[] = {{"45.6", 46.0f}, {"400", 180.0f}, {"-999", -180.0f}, {"abc", 0.0f}, {"12", 12.0f}};
    for (const auto& c : cases)
    {
        restore(blobOf(juce::String("<parameters><PARAM id=\"param_rotation\" value=\"") + c.value +
                       "\"/></parameters>"));
        EXPECT_EQ(processor.parameterTree->getRawParameterValue("param_rotation")->load(), c.expected)
            << c.value;
    }
}

TEST_F(SavedState, PartialBlobResetsOthersAndNotifiesOnlyChanges)
{
    setReal("param_highPass", 1);
    setReal("param_rotation", 90);
    counter.calls.clear();

    restore(blobOf("<parameters><PARAM id=\"param_outputFormat\" value=\"0\"/></parameters>"));
    // High pass falls from 1 to 0 and rotation from 90 to 0 because the blob omits them, while
    // output format goes from 1 to the 0 it names. Coincidence and orientation were at their
    // defaults, so they must not notify.
    EXPECT_EQ(realValues(), (std::vector<float>{0, 1, 0, 0, 0}));

    std::vector<juce::String> changed;
    for (auto& call : counter.calls)
        changed.push_back(call.first);
    // Sorting keeps the order of the notifications out of the test. A parameter notified twice
    // would still fail it.
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<juce::String>{"param_highPass", "param_outputFormat", "param_rotation"}));
}

TEST_F(SavedState, ForeignRootNameAndUnknownAttributesSurvive)
{
    restore(blobOf("<MyState extra=\"1\"><PARAM id=\"param_rotation\" value=\"-90\" note=\"keep me\"/>"
                   "<PARAM id=\"param_orientation\" value=\"1\"/></MyState>"));
    EXPECT_EQ(processor.parameterTree->getRawParameterValue("param_rotation")->load(), -90.0f);
    EXPECT_EQ(processor.parameterTree->getRawParameterValue("param_orientation")->load(), 1.0f);

    processor.parameterTree->copyState();
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    // No length is passed here, so the string ends at the blob's zero terminator.
    const juce::String text(juce::CharPointer_UTF8(static_cast<const char*>(saved.getData()) + 8));
    EXPECT_TRUE(text.startsWith("<MyState extra=\"1\">")) << text;
    EXPECT_TRUE(text.contains("note=\"keep me\"")) << text;
}

// A saved state is read first-wins; the framework alone would take the last entry for an id. The
// second entry is kept and saved again unchanged, while the first follows the parameter.
TEST_F(SavedState, TwoEntriesForOneParameterRestoreTheFirst)
{
    restore(blobOf("<parameters><PARAM id=\"param_rotation\" value=\"45\"/>"
                   "<PARAM id=\"param_outputFormat\" value=\"0\"/>"
                   "<PARAM id=\"param_rotation\" value=\"-90\" note=\"kept\"/></parameters>"));
    EXPECT_EQ(realValues(), (std::vector<float>{0, 1, 45, 0, 0}));

    // The audio follows the first entry too.
    processor.prepareToPlay(48000.0, 64);
    // The comparison is exact, so the angle is computed in float: 45 / 180 gives 0.25, which is
    // then multiplied by pi.
    EXPECT_EQ(processor.getChain().getRotationSin().getTargetValue(),
              std::sin((45.0f / 180.0f) * juce::MathConstants<float>::pi));

    setReal("param_rotation", 30.0f);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    // Skips the 8 header bytes and leaves out the terminator, hence 9 bytes fewer than the blob.
    const auto xml = juce::String::fromUTF8((const char*)saved.getData() + 8, (int)saved.getSize() - 9);
    EXPECT_TRUE(xml.contains("<PARAM id=\"param_rotation\" value=\"30\"/>")) << xml;
    EXPECT_TRUE(xml.contains("<PARAM id=\"param_rotation\" value=\"-90\" note=\"kept\"/>")) << xml;
}

TEST_F(SavedState, LengthBeyondTheDataUsesWhatIsThere)
{
    auto blob = blobOf("<parameters><PARAM id=\"param_rotation\" value=\"33\"/></parameters>");
    auto* bytes = static_cast<juce::uint8*>(blob.getData());
    // The top length byte is already 0 for so short a text, so the header now claims 0x0000ffff =
    // 65535 bytes, far more than follow it.
    bytes[4] = 0xff;
    bytes[5] = 0xff;
    bytes[6] = 0x00;
    restore(blob);
    EXPECT_EQ(processor.parameterTree->getRawParameterValue("param_rotation")->load(), 33.0f);
}
