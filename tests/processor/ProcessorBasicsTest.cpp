/*
 * Checks the fixed answers an unprepared processor gives to a host's queries, including the
 * latency of 32 samples.
 */
#include "processor/ZedUdurudavorAudioProcessor.h"

#include <gtest/gtest.h>

TEST(ProcessorBasics, AnswersTheHostQueries)
{
    ZedUdurudavorAudioProcessor p;
    EXPECT_EQ(p.getName(), "KALTO A-B Format Converter");
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "");
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.supportsDoublePrecisionProcessing());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getLatencySamples(), 32);
    // Program 0 is the only one, so selecting 5 must leave 0 current.
    p.setCurrentProgram(5);
    EXPECT_EQ(p.getCurrentProgram(), 0);
}
