#pragma once

#include "core/ConversionSettings.h"
#include "report/ProgressReporter.h"
#include "take/TakeConverter.h"
#include "take/TakeRecord.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace kalto
{
// Everything the converter prints: results on out (the summary of a take, the demo's directions, the
// batch's closing table), and on err the errors, the warnings, a line per batch take as it ends and
// the progress bar. Each line that is not a table or the demo's report starts with the program's
// name. Quiet keeps out empty and err down to failures.
// Runs on the converting thread; only framesWritten comes from the job's writing stage, one call at
// a time while the converting thread waits for the job.
class TerminalReport : public TakeConverter::Listener
{
public:
    TerminalReport(std::FILE* out, std::FILE* err, const char* programName, bool quiet);

    // Text printed as it is on out, whatever quiet says: help and version.
    void text(const juce::String& text) const;

    // One line on err for a failure that ends the run or a take, whatever quiet says.
    void error(const juce::String& message) const;

    // A single conversion: its summary line on out, then its warnings on err.
    void converted(const TakeRecord& take, const ConversionSettings& settings) const;

    // The demo: the source's path against the direction measured in the B-format, and the levels of
    // the file's channels.
    void demo(const TakeRecord& take, OutputFormat format) const;

    // A take of a batch as it ends (index from 0 of count), and its warnings.
    void takeEnded(const TakeRecord& take, size_t index, size_t count);

    // The batch's closing table and its count of outcomes; count is the takes asked for, which are
    // more than takes when the run was interrupted.
    void batchTable(const std::vector<TakeRecord>& takes, size_t count) const;

    // Before the first take of a batch, so the progress line can show its place in it.
    void batchStarted(size_t count);

    void writingStarted(const juce::String& takeName, juce::int64 totalFrames, double sampleRate) override;
    void framesWritten(juce::int64 framesDone) override;
    void writingEnded() override;

private:
    void warnings(const TakeRecord& take, const juce::String& prefix) const;

    std::FILE* out;
    std::FILE* err;
    const char* programName;
    bool quiet;
    std::optional<ProgressReporter> progress;
    ProgressReporter::Batch batch;
};
} // namespace kalto
