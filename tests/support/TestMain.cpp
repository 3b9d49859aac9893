#include "analytics/AnalyticsRegistration.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// The processor and the editor need the framework's message machinery; it runs headless.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Processors built by the tests report to a destination without service or folder, whatever
    // the build's analytics settings: no test sends hits or touches the user's files.
    kalto::AnalyticsRegistration::overrideSettings(GoogleAnalyticsDestination::Settings{});
    return RUN_ALL_TESTS();
}
