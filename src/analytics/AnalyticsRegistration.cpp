#include "AnalyticsRegistration.h"

void AnalyticsRegistration::ensureDestinationRegistered()
{
    // The batch sender is not part of this build yet; events stay in the hub.
}
