#pragma once

#include "cli/CommandLine.h"
#include "report/TerminalReport.h"
#include "take/TakeRecord.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace kalto
{
// Does what a parsed command line asks: prints help or the version, converts one take or the demo,
// or converts a batch; prints through TerminalReport on the streams given, writes the JSON report
// when asked, and returns the exit status. Runs on one thread.
class ConverterCommand
{
public:
    enum ExitCode
    {
        success = 0,
        failed = 1,
        usage = 2,
        interrupted = 130
    };

    // cancel stops a conversion between chunks, as Ctrl-C does.
    ConverterCommand(std::FILE* out, std::FILE* err, const std::atomic<bool>& cancel);

    int run(const CommandLine& line);

    // Whether the line converts anything (and so wants Ctrl-C turned into cancel).
    static bool converts(const CommandLine& line) noexcept;

private:
    int convert(const CommandLine& line, TerminalReport& terminal);
    int convertBatch(const CommandLine& line, TerminalReport& terminal);
    int tag360(const CommandLine& line, TerminalReport& terminal);
    juce::Result writeReport(const CommandLine& line, const std::vector<TakeRecord>& takes,
                             double started) const;

    std::FILE* out;
    std::FILE* err;
    const std::atomic<bool>& cancel;
};
} // namespace kalto
