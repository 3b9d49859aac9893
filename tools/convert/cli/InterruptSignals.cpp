#include "cli/InterruptSignals.h"

#include <csignal>

namespace kalto
{
std::atomic<bool> InterruptSignals::requested{false};

void InterruptSignals::handle(int)
{
    requested.store(true);
}

void InterruptSignals::install()
{
    struct sigaction action = {};
    action.sa_handler = &InterruptSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
} // namespace kalto
