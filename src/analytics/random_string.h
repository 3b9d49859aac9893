#pragma once

#include <juce_core/juce_core.h>

// A string of `length` characters drawn independently and uniformly from the 62 ASCII letters and
// digits, from the operating system's entropy source, so that ids made in the same second on
// different machines differ. Safe on any thread.
juce::String random_string(int length);
