/*
 * Looks up outside programs on PATH and runs them as child processes, handing back exit code and
 * output.
 */
#include "ExternalTool.h"

juce::File ExternalTool::find(const juce::String& name)
{
    for (const auto& folder : juce::StringArray::fromTokens(
             juce::SystemStats::getEnvironmentVariable("PATH", "/usr/bin"), ":", ""))
        if (const auto candidate = juce::File(folder).getChildFile(name); candidate.existsAsFile())
            return candidate;
    return {};
}

ExternalTool::Result ExternalTool::run(const juce::StringArray& command, int timeoutMs)
{
    Result result;
    juce::ChildProcess process;
    // A program that cannot start leaves exitCode at -1.
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    // Drained before the wait, since a child facing a full pipe would block and not end.
    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish(timeoutMs))
        result.exitCode = (int)process.getExitCode();
    else
        process.kill();
    return result;
}
