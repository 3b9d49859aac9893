#pragma once

// Connects the process's analytics hub to the batch sender.
struct AnalyticsRegistration
{
    // message thread (processor construction)
    static void ensureDestinationRegistered();
};
