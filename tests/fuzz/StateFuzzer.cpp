// libFuzzer entry point: any bytes as a saved state. Built only by a Clang build with
// -DKALTO_BUILD_FUZZERS=ON (see tests/fuzz/README.md); a violated invariant aborts with its
// description, which libFuzzer reports together with the input.

#include "StateRestoreCheck.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The processors' parameter trees need the message machinery. It stays up until the process
    // ends: shutting it down from a static destructor would run after the framework's own.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const auto problem = StateRestoreCheck::run(data, size);
    if (problem.isNotEmpty())
    {
        std::fprintf(stderr, "state restore invariant violated: %s\n", problem.toRawUTF8());
        std::abort();
    }
    return 0;
}
