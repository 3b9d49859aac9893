#include "AnalyticsRegistration.h"

#include "AnalyticsPlatform.h"

#include <mutex>

namespace kalto
{
namespace
{
std::mutex registrationMutex;
std::optional<GoogleAnalyticsDestination::Settings> settingsOverride;
} // namespace

void AnalyticsRegistration::ensureDestinationRegistered()
{
    // The build step loads the plug-in only to describe it; it is no use of the plug-in.
    if (AnalyticsPlatform::isManifestHelperProcess())
        return;

    const std::lock_guard<std::mutex> lock(registrationMutex);
    auto* hub = juce::Analytics::getInstance();

    // Looked up in the hub rather than remembered, so that a hub recreated after a framework
    // shutdown gets its destination again.
    for (auto* destination : hub->getDestinations())
        if (dynamic_cast<GoogleAnalyticsDestination*>(destination) != nullptr)
            return;

    hub->addDestination(new GoogleAnalyticsDestination(
        settingsOverride.has_value() ? *settingsOverride : GoogleAnalyticsDestination::buildSettings()));
}

std::optional<GoogleAnalyticsDestination::Settings>
AnalyticsRegistration::overrideSettings(std::optional<GoogleAnalyticsDestination::Settings> settings)
{
    const std::lock_guard<std::mutex> lock(registrationMutex);
    std::swap(settingsOverride, settings);
    return settings;
}
} // namespace kalto
