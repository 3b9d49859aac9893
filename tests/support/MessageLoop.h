#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's Linux message pump, which its modal-loop helpers use; those helpers are compiled
// out of the shared code.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{
// message thread: delivers the messages posted to the message queue for a while.
inline void runMessageLoopFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}
} // namespace testsupport
