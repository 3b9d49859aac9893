#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// Hosting a plug-in needs the framework's message machinery; it runs headless.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
