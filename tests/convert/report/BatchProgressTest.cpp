// The progress line of takes converted side by side: one line for the whole batch, its share counted
// over every take, running or ended, and the takes' own lines printed between redraws without
// running into it.

#include "report/BatchProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace kalto
{
namespace
{
std::string contentsOf(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
        text.push_back((char)c);
    return text;
}
} // namespace

TEST(BatchProgress, ShowsTheRunningTakesAndTheWholeBatchsShare)
{
    double clock = 0.0;
    ProgressReporter::Options options;
    options.enabled = true;
    options.width = 80;
    options.clock = [&clock] { return clock; };
    std::FILE* stream = std::tmpfile();
    BatchProgress progress(stream, options, 4);

    progress.listenerFor(0).writingStarted("A", 1000, 48000.0);
    progress.listenerFor(1).writingStarted("B", 3000, 48000.0);
    progress.listenerFor(0).framesWritten(1000);
    progress.listenerFor(0).writingEnded();
    progress.takeEnded(0);
    progress.listenerFor(1).framesWritten(1500);
    progress.takeEnded(2); // settled before it started: its output existed

    clock = 10.0;
    const auto figures = progress.figures(clock);
    EXPECT_EQ(figures.takeName, "B");
    EXPECT_DOUBLE_EQ(figures.fraction, (2.0 + 0.5) / 4.0);
    EXPECT_TRUE(figures.wholeBatch);
    EXPECT_NEAR(figures.remainingSeconds, 10.0 * 0.375 / 0.625, 1e-9);
    EXPECT_EQ(figures.batch.index, 2u);
    EXPECT_EQ(figures.batch.count, 4u);

    const auto line = ProgressReporter::line(figures, 80);
    EXPECT_TRUE(line.startsWith("[3/4] B ")) << line;
    EXPECT_TRUE(line.contains("batch 62%")) << line;
    EXPECT_FALSE(line.contains("0:00/0:00")) << line; // no one take's times for the batch
    std::fclose(stream);
}

TEST(BatchProgress, TakesOnSeveralThreadsShareOneLineAndPrintedLinesWipeIt)
{
    double clock = 0.0;
    ProgressReporter::Options options;
    options.enabled = true;
    options.width = 60;
    options.clock = [&clock] { return clock; }; // only read from here on
    std::FILE* stream = std::tmpfile();
    {
        BatchProgress progress(stream, options, 2);
        clock = 1.0; // before the threads start, so the first update draws
        std::thread jobs[2];
        for (int j = 0; j < 2; ++j)
            jobs[j] = std::thread(
                [&progress, j]
                {
                    auto& listener = progress.listenerFor((size_t)j);
                    listener.writingStarted(j == 0 ? "LEFT" : "RIGHT", 100000, 48000.0);
                    for (juce::int64 done = 0; done <= 100000; done += 1000)
                        listener.framesWritten(done);
                    listener.writingEnded();
                    progress.takeEnded((size_t)j);
                });
        for (auto& job : jobs)
            job.join();
        progress.printing([stream] { std::fputs("a take's own line\n", stream); });
        progress.finish();
    }
    const auto text = contentsOf(stream);
    // Whatever was drawn was wiped before the printed line, which therefore starts a line of its own.
    EXPECT_NE(text.find("\r\033[Ka take's own line\n"), std::string::npos);
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "the progress line never ends a line itself";
    std::fclose(stream);
}
} // namespace kalto
