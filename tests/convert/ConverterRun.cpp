/*
 * Runs the built converter as a child process and records its output, exit code, peak memory and
 * timing. Arguments and environment are prepared before the fork; afterwards a single loop drains
 * both pipes and also sends the requested signals and enforces the timeout. The child is reaped
 * only after both pipes have closed, so its process id stays valid for every kill() in the loop.
 */
#include "ConverterRun.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
bool folderHasFileContaining(const juce::File& folder, const juce::String& part)
{
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*"))
        if (f.getFileName().contains(part))
            return true;
    return false;
}
} // namespace

ConverterRun ConverterRun::run(const std::vector<std::string>& arguments)
{
    return run(arguments, Options{});
}

ConverterRun ConverterRun::run(const std::vector<std::string>& arguments, const Options& options)
{
    ConverterRun result;

    // argv holds pointers into these strings, so the vector must not change once argv is filled.
    // The same goes for envStrings and envp.
    std::vector<std::string> argStrings{KALTO_CONVERT_BINARY};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A map lets an option replace an inherited variable instead of adding a second entry with the
    // same name.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : options.environment)
        env[key] = value;
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : env)
        envStrings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Close-on-exec keeps the original pipe descriptors out of the converter; the copies dup2()
    // makes on 1 and 2 don't inherit the flag and stay open.
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return result;

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        if (options.workingDirectory != juce::File() &&
            ::chdir(options.workingDirectory.getFullPathName().toRawUTF8()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    const auto now = [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; };
    const double started = now();
    double fileSeenAt = -1, signalledAt = -1;
    int signalsLeft = options.signal == 0 ? 0 : options.signalCount;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // Counts the pipes not yet at end of file. That end is only seen because the parent has closed
    // its own write ends above.
    int open = 2;
    while (open > 0)
    {
        ::poll(fds, 2, signalsLeft == 0 && options.timeoutSeconds <= 0 ? 1000 : 2);
        for (auto& fd : fds)
        {
            if (fd.fd < 0 || (fd.revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buffer[4096];
            const auto n = ::read(fd.fd, buffer, sizeof(buffer));
            if (n <= 0)
            {
                ::close(fd.fd);
                // poll() ignores negative descriptors, so a finished pipe no longer wakes the
                // loop.
                fd.fd = -1;
                --open;
                continue;
            }
            (fd.fd == outPipe[0] ? result.out : result.err).append(buffer, (size_t)n);
        }
        if (signalsLeft > 0 && fileSeenAt < 0 &&
            folderHasFileContaining(options.watchFolder, options.signalWhenFileAppears))
            fileSeenAt = now();
        // The first signal waits for the delay after the file was seen, and repeats follow at
        // least 0.1 s apart. With a delay of 0.5 s and a count of 2, they go out at about 0.5 s
        // and 0.6 s.
        if (signalsLeft > 0 && fileSeenAt >= 0 && now() >= fileSeenAt + options.signalDelaySeconds &&
            (signalledAt < 0 || now() >= signalledAt + 0.1))
        {
            ::kill(pid, options.signal);
            signalledAt = now();
            --signalsLeft;
        }
        // The loop goes on after the kill until the pipes close, so output written before the
        // timeout is still collected.
        if (options.timeoutSeconds > 0 && !result.timedOut && now() > started + options.timeoutSeconds)
        {
            ::kill(pid, SIGKILL);
            result.timedOut = true;
        }
    }
    // Measured from the last signal sent to the closing of both pipes.
    if (signalledAt >= 0)
        result.secondsFromSignalToExit = now() - signalledAt;

    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // Follows the shell's convention for a death by signal: SIGKILL, number 9, gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.maxResidentKb = usage.ru_maxrss;
    return result;
}

juce::StringArray ConverterRun::errorLines() const
{
    juce::StringArray lines;
    // Drops an empty last entry, so that text ending in a newline doesn't count as one line more.
    lines.addLines(juce::String(err));
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
        lines.remove(lines.size() - 1);
    return lines;
}
