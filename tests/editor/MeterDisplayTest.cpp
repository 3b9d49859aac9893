#include "editor/InputSection.h"
#include "editor/OutputSection.h"
#include "editor/ZedUdurudavorAudioProcessorEditor.h"
#include "processor/ZedUdurudavorAudioProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Meters = std::vector<juce::MeterDSP<double>>;

// Stands in for a strip's cached image: records what a repaint asks to redraw and goes no further.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back({});
        ++wholeRepaints;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return false;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas; // an empty rectangle stands for the whole strip
    int wholeRepaints = 0;
};

double decibelsToAmplitude(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

// Meters on a stopped clock, so the reader never decides that audio has stalled.
class MeterDisplayTest : public ::testing::Test
{
protected:
    MeterDisplayTest()
    {
        for (auto* meters : {&processor.getInputMeters(), &processor.getOutputMeters()})
            for (auto& meter : *meters)
                meter.setMillisecondClock([] { return 1000u; });
        processor.prepareToPlay(48000.0, blockSize);
        input.setBounds(38, 224, 169, 240);
    }

    // Five seconds of a constant amplitude: the level follower has settled on its square.
    void feed(int channel, double amplitude, double seconds = 5.0)
    {
        juce::AudioBuffer<double> block(4, blockSize);
        block.clear();
        for (int i = 0; i < blockSize; ++i)
            block.setSample(channel, i, amplitude);
        for (int n = 0; n < (int)(seconds * 48000.0) / blockSize; ++n)
            processor.getInputMeters()[(size_t)channel].process(block, channel);
    }

    static constexpr int blockSize = 512;
    ZedUdurudavorAudioProcessor processor{ZedUdurudavorAudioProcessor::Analytics::disabled};
    InputSection input{processor, processor.parameterTree};
};
} // namespace

TEST_F(MeterDisplayTest, BarsAndHoldMarkerFollowTheDecibelScale)
{
    struct Case
    {
        const char* what;
        double amplitude;
        int peakHeight, levelHeight;
        bool markerVisible;
        int markerY;
        bool red;
    };
    // A hair above -53 dB, so that the reading in single precision is not below it.
    const double justAtMinus53 = decibelsToAmplitude(-53.0) * (1.0 + 1e-6);
    const Case cases[] = {
        {"silence", 0.0, 0, 0, false, 200, false},
        {"full scale", 1.0, 179, 179, true, 22, true},
        {"-6 dB", decibelsToAmplitude(-6.0), 159, 159, true, 22 + 19, false},
        {"-53 dB", justAtMinus53, 3, 3, true, 196, false},
        {"-53.5 dB", decibelsToAmplitude(-53.5), 1, 1, false, 198, false},
        {"-54 dB", decibelsToAmplitude(-54.0), 0, 0, false, -1, false},
        {"-80 dB", decibelsToAmplitude(-80.0), 0, 0, false, 200, false},
    };

    for (int channel = 0; channel < 4; ++channel)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what + juce::String(" on channel ") + juce::String(channel));
            // A fresh hold, and a peak that does not remember the louder case before.
            processor.getInputMeters()[(size_t)channel].enable();
            feed(channel, c.amplitude, 3.0);
            feed(channel, c.amplitude, 3.0); // past the 2.5 s hold of anything louder before
            input.repaintMeter();

            EXPECT_EQ(input.getPeakStrip(channel).getLevel(), c.peakHeight);
            EXPECT_EQ(input.getLevelStrip(channel).getLevel(), c.levelHeight);

            auto& marker = input.getPeakHoldBar(channel);
            EXPECT_EQ(marker.isVisible(), c.markerVisible);
            if (c.markerY >= 0)
            {
                EXPECT_EQ(marker.getBounds(), juce::Rectangle<int>(33 + 30 * channel, c.markerY, 11, 2));
            }
            EXPECT_EQ(marker.getColour(), c.red ? juce::Colour(0xffe54b25) : juce::Colour(0xff787878));
        }
}

TEST_F(MeterDisplayTest, BarsLieAtTheirPlacesInTheirColours)
{
    const juce::Colour colours[] = {juce::Colour(0xffddca4e), juce::Colour(0xffe54b25),
                                    juce::Colour(0xff5378bc), juce::Colour(0xff59bb60)};
    for (int channel = 0; channel < 4; ++channel)
    {
        const juce::Rectangle<int> bounds(33 + 30 * channel, 22, 11, 179);
        EXPECT_EQ(input.getPeakStrip(channel).getBounds(), bounds);
        EXPECT_EQ(input.getLevelStrip(channel).getBounds(), bounds);
        EXPECT_EQ(input.getPeakStrip(channel).getColour(), juce::Colour(0xffc6c6c6));
        EXPECT_EQ(input.getLevelStrip(channel).getColour(), colours[channel]);

        // The level strip lies over the peak strip, the marker over both.
        const int peak = input.getIndexOfChildComponent(&input.getPeakStrip(channel));
        EXPECT_EQ(input.getIndexOfChildComponent(&input.getLevelStrip(channel)), peak + 1);
        EXPECT_EQ(input.getIndexOfChildComponent(&input.getPeakHoldBar(channel)), peak + 2);
        EXPECT_GT(peak, 0) << "over the background";
    }
}

TEST_F(MeterDisplayTest, FirstUpdateRepaintsWholeStripsLaterOnesOnlyTheChangedBand)
{
    std::vector<RepaintRecorder*> recorders;
    for (int channel = 0; channel < 4; ++channel)
        for (auto* strip : {&input.getPeakStrip(channel), &input.getLevelStrip(channel)})
        {
            recorders.push_back(new RepaintRecorder);
            strip->setCachedComponentImage(recorders.back()); // the strip owns it
            recorders.back()->areas.clear();                  // attaching it repaints
            recorders.back()->wholeRepaints = 0;
        }

    for (int channel = 0; channel < 4; ++channel)
        feed(channel, decibelsToAmplitude(-6.0));
    input.repaintMeter();
    for (auto* r : recorders)
        EXPECT_EQ(r->areas, std::vector<juce::Rectangle<int>>{juce::Rectangle<int>()}) << "whole strip";

    // Painted now; the same reading again repaints nothing.
    juce::Image canvas(juce::Image::ARGB, 11, 179, true);
    juce::Graphics g(canvas);
    auto& strip = input.getPeakStrip(0);
    for (int channel = 0; channel < 4; ++channel)
    {
        input.getPeakStrip(channel).paint(g);
        input.getLevelStrip(channel).paint(g);
    }
    for (auto* r : recorders)
        r->areas.clear();
    input.repaintMeter();
    for (auto* r : recorders)
        EXPECT_TRUE(r->areas.empty());

    // A louder peak: only the band between the painted and the new height, 3 pixels either side.
    auto& recorder = *recorders[0];
    feed(0, decibelsToAmplitude(-3.0), 0.1); // 159 -> 169 pixels
    input.repaintMeter();
    ASSERT_EQ(recorder.areas.size(), 1u);
    EXPECT_EQ(recorder.areas[0], juce::Rectangle<int>(0, 179 - 3 - 169, 11, 10 + 6));

    // Not painted since: the next band still reaches down to what is on screen, clipped at the top.
    feed(0, 1.0, 0.1);
    input.repaintMeter();
    ASSERT_EQ(recorder.areas.size(), 2u);
    EXPECT_EQ(recorder.areas[1], juce::Rectangle<int>(0, 0, 11, 23)) << "rows -3 to 22, clipped";
    EXPECT_EQ(strip.getLevel(), 179);
    EXPECT_EQ(recorder.wholeRepaints, 1);
}

TEST_F(MeterDisplayTest, StripPaintsItsFilledHeightFromTheBottom)
{
    feed(2, decibelsToAmplitude(-27.0)); // half the scale: 89 pixels
    input.repaintMeter();
    const auto image = input.createComponentSnapshot(input.getLocalBounds(), true, 1.0f);

    const int x = 33 + 30 * 2 + 5;
    EXPECT_EQ(image.getPixelAt(x, 22 + 179 - 1), juce::Colour(0xff5378bc));
    EXPECT_EQ(image.getPixelAt(x, 22 + 179 - 88), juce::Colour(0xff5378bc));
    EXPECT_EQ(image.getPixelAt(x, 22 + 89), juce::Colour(0xff787878)) << "the hold marker on top";
    EXPECT_NE(image.getPixelAt(x, 22 + 179 - 92), juce::Colour(0xff5378bc));
}

TEST(OutputSection, SwapsItsChannelLabelsWithTheOutputFormat)
{
    ZedUdurudavorAudioProcessor processor(ZedUdurudavorAudioProcessor::Analytics::disabled);
    OutputSection output(processor, processor.parameterTree, processor.outputFormatId);
    auto& format = *processor.parameterTree->getParameter(processor.outputFormatId);

    EXPECT_TRUE(output.isShowingAmbixLabels()) << "the default format";
    format.setValueNotifyingHost(0.0f);
    EXPECT_FALSE(output.isShowingAmbixLabels());
    format.setValueNotifyingHost(1.0f);
    EXPECT_TRUE(output.isShowingAmbixLabels());

    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(output.getLevelStrip(channel).getColour(), juce::Colour(0xff7c7c7c));
}

TEST(MeterLifetime, MetersRunExactlyWhileAnEditorIsOpen)
{
    ZedUdurudavorAudioProcessor processor(ZedUdurudavorAudioProcessor::Analytics::disabled);
    processor.prepareToPlay(48000.0, 512);
    auto allMeters = [&]
    {
        std::vector<juce::MeterDSP<double>*> all;
        for (auto* meters : {&processor.getInputMeters(), &processor.getOutputMeters()})
            for (auto& meter : *meters)
                all.push_back(&meter);
        return all;
    };
    auto process = [&](float amplitude)
    {
        juce::AudioBuffer<float> block(4, 512);
        juce::MidiBuffer midi;
        for (int n = 0; n < 20; ++n)
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample(ch, i, amplitude * (float)std::sin(0.05 * (i + 512 * n) + ch));
            processor.processBlock(block, midi);
        }
    };

    for (auto* meter : allMeters())
        EXPECT_FALSE(meter->isEnabled());

    auto editor = std::unique_ptr<juce::AudioProcessorEditor>(processor.createEditor());
    for (auto* meter : allMeters())
        EXPECT_TRUE(meter->isEnabled());

    // The host prepares again while the window is open: the same meters keep measuring.
    processor.prepareToPlay(44100.0, 256);
    process(0.5f);
    for (auto* meter : allMeters())
    {
        EXPECT_TRUE(meter->isEnabled());
        EXPECT_GT(meter->getPeakValue(), 0.0f);
    }

    editor.reset();
    for (auto* meter : allMeters())
        EXPECT_FALSE(meter->isEnabled());
    std::vector<float> frozen;
    for (auto* meter : allMeters())
        frozen.push_back(meter->getLevelValue());
    process(0.9f);
    for (size_t i = 0; i < frozen.size(); ++i)
        EXPECT_EQ(allMeters()[i]->getLevelValue(), frozen[i]) << "closed editor: no metering";

    // Reopened: peak and level start empty, whatever was measured before.
    editor.reset(processor.createEditor());
    auto& input =
        dynamic_cast<ZedUdurudavorAudioProcessorEditor&>(*editor).getMainWindow()->getInputSection();
    input.repaintMeter();
    for (int channel = 0; channel < 4; ++channel)
    {
        EXPECT_EQ(input.getPeakStrip(channel).getLevel(), 0);
        EXPECT_EQ(input.getLevelStrip(channel).getLevel(), 0);
    }
}

TEST(MeterLifetime, WindowTimerDrivesBothMeterSections)
{
    ZedUdurudavorAudioProcessor processor(ZedUdurudavorAudioProcessor::Analytics::disabled);
    auto editor = std::unique_ptr<ZedUdurudavorAudioProcessorEditor>(
        dynamic_cast<ZedUdurudavorAudioProcessorEditor*>(processor.createEditor()));
    auto& window = *editor->getMainWindow();
    // Prepared only now: the readers count wall-clock time from here, and a slow start would
    // otherwise look like stalled audio to them and let the bars fall.
    processor.prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> block(4, 512);
    juce::MidiBuffer midi;
    for (int n = 0; n < 40; ++n)
    {
        for (int i = 0; i < 512; ++i)
            block.setSample(0, i, 0.5f * (float)std::sin(0.05 * (i + 512 * n)));
        for (int ch = 1; ch < 4; ++ch)
            block.copyFrom(ch, 0, block, 0, 0, 512);
        processor.processBlock(block, midi);
    }

    testsupport::runMessageLoopFor(100);
    for (int channel = 0; channel < 4; ++channel)
    {
        EXPECT_GT(window.getInputSection().getPeakStrip(channel).getLevel(), 100) << channel;
        EXPECT_GT(window.getInputSection().getLevelStrip(channel).getLevel(), 50) << channel;
    }
    // Equal capsules make W only: the first output channel carries the signal.
    EXPECT_GT(window.getOutputSection().getPeakStrip(0).getLevel(), 100);
}
