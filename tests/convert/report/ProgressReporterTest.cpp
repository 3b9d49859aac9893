// The progress line: never as wide as the terminal, so it cannot wrap into stale lines; the fields a
// user needs most (percent, time left, the take's place in a batch) kept longest; nothing drawn on a
// stream that is not a terminal.

#include "report/ProgressReporter.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kalto
{
namespace
{
ProgressReporter::Figures twoHourTake(const juce::String& name, ProgressReporter::Batch batch)
{
    ProgressReporter::Figures f;
    f.takeName = name;
    f.batch = batch;
    f.fraction = 0.42;
    f.totalSeconds = 7200.0;
    f.doneSeconds = 0.42 * 7200.0;
    f.speed = 123.4;
    f.remainingSeconds = 34.0;
    return f;
}

TEST(ProgressReporter, LineStaysNarrowerThanEveryTerminalAndKeepsWhatMattersLongest)
{
    const juce::String names[] = {"", "T1.WAV", "ZOOM0001_LR_and_a_very_long_description_of_the_take.WAV",
                                  juce::String::fromUTF8("\xf0\x9f\x8e\xbb Gei\xc3\x9f"
                                                         "e im Wald.wav")};
    for (const auto& name : names)
        for (const auto batch : {ProgressReporter::Batch{}, ProgressReporter::Batch{11, 120}})
            for (int width = 1; width <= 200; ++width)
            {
                const auto line = ProgressReporter::line(twoHourTake(name, batch), width);
                EXPECT_LT(ProgressReporter::columnsOf(line), juce::jmax(2, width))
                    << "width " << width << ": '" << line << "'";
                if (width >= 16)
                {
                    EXPECT_TRUE(line.contains("42%") && line.contains("0:34 left")) << width << ": " << line;
                }
                if (width >= 24 && batch.count > 0)
                {
                    EXPECT_TRUE(line.startsWith("[12/120]")) << width << ": " << line;
                }
            }

    // On 80 columns a batch take shows its name, a bar, where it is, the time left and the batch's share.
    const auto line = ProgressReporter::line(twoHourTake("ZOOM0001.WAV", {11, 120}), 80);
    EXPECT_EQ(line, "[12/120] ZOOM0001.WAV [#####--------] 42% 50:24/2:00:00 0:34 left 123x batch 9%");
    // A long name is shortened in the middle, keeping its start and its end.
    const auto shortened = ProgressReporter::line(
        twoHourTake("ZOOM0001_LR_and_a_very_long_description_of_the_take.WAV", {}), 80);
    EXPECT_TRUE(shortened.startsWith("ZOOM0001_LR") && shortened.contains("...") &&
                shortened.contains("take.WAV"))
        << shortened;
}

// Everything a reporter wrote to a stream.
std::string drawnBy(bool enabled, int width)
{
    std::FILE* stream = std::tmpfile();
    double clock = 0.0;
    ProgressReporter::Options options;
    options.enabled = enabled;
    options.width = width;
    options.clock = [&clock] { return clock; };
    // Two hours at 48 kHz, converted at 100 times real time: 72 s of redraws.
    const juce::int64 total = 7200LL * 48000;
    ProgressReporter progress(stream, options, "LONG_TAKE_NAME_FROM_A_CARD.WAV", {2, 5}, total, 48000.0);
    for (int step = 0; step <= 7200; ++step)
    {
        clock = step * 0.01;
        progress.update(total * step / 7200);
    }
    progress.finish();

    std::string text;
    std::rewind(stream);
    for (int c; (c = std::fgetc(stream)) != EOF;)
        text.push_back((char)c);
    std::fclose(stream);
    return text;
}

TEST(ProgressReporter, TwoHourTakeRedrawsOneLineThatNeverWrapsAndClearsIt)
{
    for (int width : {40, 80})
    {
        const auto text = drawnBy(true, width);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        const auto redraws = juce::StringArray::fromTokens(juce::String(text), "\r", "");
        int drawn = 0;
        for (const auto& redraw : redraws)
        {
            const auto visible = redraw.replace("\033[K", "");
            EXPECT_LT(ProgressReporter::columnsOf(visible), width) << visible;
            drawn += visible.isNotEmpty() ? 1 : 0;
        }
        // Ten redraws a second at most, from half a second on.
        EXPECT_GT(drawn, 600);
        EXPECT_LE(drawn, 720);
        EXPECT_TRUE(juce::String(text).endsWith("\r\033[K"));
        EXPECT_TRUE(juce::String(text).contains("[3/5]"));
    }
    EXPECT_EQ(drawnBy(false, 80), "");
}
} // namespace
} // namespace kalto
