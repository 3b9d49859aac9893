#include "cli/InterruptSignals.h"

#include "cli/CommandLine.h"
#include "io/TemporaryFileRegistry.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace kalto
{
std::atomic<bool> InterruptSignals::requested{false};
std::atomic<int> InterruptSignals::received{0};
std::atomic<bool> InterruptSignals::exiting{false};

namespace
{
// Posted by the handler: sem_post is one of the few calls a signal handler may make.
sem_t signalled;
} // namespace

void InterruptSignals::handle(int)
{
    const int savedErrno = errno;
    if (received.fetch_add(1) > 0)
        stopNow();
    requested.store(true);
    sem_post(&signalled);
    errno = savedErrno;
}

void InterruptSignals::watch()
{
    while (sem_wait(&signalled) != 0 && errno == EINTR)
    {
    }
    timespec grace{0, (long)(graceSeconds * 1.0e9)};
    while (::nanosleep(&grace, &grace) != 0 && errno == EINTR)
    {
    }
    stopNow();
}

void InterruptSignals::stopNow() noexcept
{
    // Only async-signal-safe calls from here on: this runs in the handler or beside a stuck thread.
    TemporaryFileRegistry::removeAll();
    // Once main() has returned, the normal path has said why it stopped; only its ending is slow.
    if (!exiting.load())
    {
        const char* name = CommandLine::programName;
        const char message[] = ": interrupted; the unfinished output was deleted\n";
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, name, std::strlen(name));
        written = ::write(STDERR_FILENO, message, sizeof(message) - 1);
    }
    ::_exit(exitStatus);
}

void InterruptSignals::install()
{
    sem_init(&signalled, 0, 0);
    std::thread(&InterruptSignals::watch).detach();
    std::atexit([] { exiting.store(true); });

    struct sigaction action = {};
    action.sa_handler = &InterruptSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
} // namespace kalto
