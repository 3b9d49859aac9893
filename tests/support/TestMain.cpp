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
    // The converter keeps head-related sets it has read in the user's cache folder: the tests, and
    // the converters they start, keep theirs in a folder of the run's own.
    const auto cache = juce::File::createTempFile("kalto-test-cache");
    setenv("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);
    const int result = RUN_ALL_TESTS();
    cache.deleteRecursively();
    return result;
}
