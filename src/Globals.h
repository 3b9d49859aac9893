#pragma once

#include <vector>

// Process-wide values created at static initialisation.
struct Globals
{
    // The sample rates that have capsule-correction tables, in ascending order.
    static const std::vector<int> supportedSampleRates;
};
