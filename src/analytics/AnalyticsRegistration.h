#pragma once

#include "GoogleAnalyticsDestination.h"

#include <optional>

namespace kalto
{
// Connects the process's analytics hub to the batch sender: one destination per process, created
// by the first processor and shared by all later ones, so every event is sent once and the
// framework's shutdown waits for one destination only.
struct AnalyticsRegistration
{
    // message thread (processor construction). Registration is serialised, so a processor built on
    // another thread cannot add a second destination. The framework's LV2 manifest step registers
    // none.
    static void ensureDestinationRegistered();

    // The settings later registrations use instead of the build's; returns the ones
    // in force before. Test programs point the analytics at a temporary folder this way.
    static std::optional<GoogleAnalyticsDestination::Settings>
    overrideSettings(std::optional<GoogleAnalyticsDestination::Settings> settings);
};
} // namespace kalto
