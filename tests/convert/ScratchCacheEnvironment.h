#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// The converter keeps head-related sets it has read in the user's cache folder: the tests, and the
// converters they start, keep theirs in a folder of the run's own, removed when the run ends.
// Registered once for every test program that links the converter's tests.
class ScratchCacheEnvironment : public testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    juce::File folder;
};
