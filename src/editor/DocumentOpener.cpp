#include "DocumentOpener.h"

namespace kalto
{
DocumentOpener::DocumentOpener(juce::String programToUse) : program(std::move(programToUse)) {}

DocumentOpener::~DocumentOpener()
{
    reapFinished();
}

juce::StringArray DocumentOpener::getCommandFor(const juce::File& document) const
{
    return {program, document.getFullPathName()};
}

bool DocumentOpener::open(const juce::File& document)
{
    reapFinished();

    // The framework starts a process from an argument list with fork and execvp. Its output goes to
    // /dev/null: nobody reads it, and a closed pipe would stop a chatty opener.
    auto process = std::make_unique<juce::ChildProcess>();
    if (!process->start(getCommandFor(document), 0))
        return false;

    running.push_back(std::move(process));
    return true;
}

void DocumentOpener::reapFinished()
{
    // isRunning() collects the exit status of a process that has ended.
    running.erase(std::remove_if(running.begin(), running.end(),
                                 [](const auto& process) { return !process->isRunning(); }),
                  running.end());
}
} // namespace kalto
