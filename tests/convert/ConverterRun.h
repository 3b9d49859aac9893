#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

// One run of the built kalto-convert binary: its exit code, what it printed and its peak memory.
struct ConverterRun
{
    int exitCode = -1;
    std::string out, err;
    long maxResidentKb = 0;
    bool timedOut = false;               // killed after Options::timeoutSeconds
    double secondsFromSignalToExit = -1; // from the last signal sent, if any

    struct Options
    {
        juce::File workingDirectory;
        std::map<std::string, std::string> environment; // added to (or replacing in) the test's own
        // When set, this signal is sent once a file whose name contains signalWhenFileAppears shows
        // up in watchFolder.
        int signal = 0;
        juce::File watchFolder;
        juce::String signalWhenFileAppears;
        double signalDelaySeconds = 0; // waited after the file appeared
        int signalCount = 1;           // sent 100 ms apart
        // When set, the run is killed (SIGKILL) this long after it started.
        double timeoutSeconds = 0;
    };

    static ConverterRun run(const std::vector<std::string>& arguments, const Options& options);
    static ConverterRun run(const std::vector<std::string>& arguments);

    // The lines of stderr, without the empty one after the last newline.
    juce::StringArray errorLines() const;
};
