/*
 * Runs the gsettings program as a child process and reads what it prints through a pipe. Starting
 * gives back the process id and the pipe's read end, and both then belong to the caller, who has
 * to close the one and wait for the other. The run function does this for commands that finish,
 * and the value lookup builds on it and turns its errors into "no value". The literal reader is
 * separate and works on text already printed.
 */
#include "platform/gsettings_posix.h"
#include "platform/error.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace platform {

#ifdef __linux__
namespace {

// The gsettings program on the PATH, or empty.
std::string gsettingsProgram()
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // `<=` also visits an empty last entry. "/a::/b" gives "/a", then an empty entry that stands
    // for the current folder, then "/b"; `start` becomes 7, past the size of 6, and the loop ends.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/gsettings";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace
#endif

GsettingsProcess startGsettings(const std::vector<std::string> &arguments, bool quiet, bool tiedToCaller)
{
    std::vector<std::string> argv{"gsettings"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char *> pointers;
    // Pointers are taken only once `argv` is complete, because a later insertion could move the
    // strings.
    for (auto &argument : argv)
        pointers.push_back(argument.data());
    // The exec functions find the end of the arguments by this null pointer.
    pointers.push_back(nullptr);
    int pipeFds[2];
    // Both ends close on exec, so no other program started meanwhile keeps the write end open and
    // delays the reader's end of file. The dup2 copy on standard output does not inherit the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw lastError("create pipe", "gsettings");
#ifdef __linux__
    if (tiedToCaller) {
        // Forked by hand to ask for a signal when the caller's thread ends,
        // so that a crash leaves no monitor behind. Only async-signal-safe
        // calls after the fork.
        const std::string program = gsettingsProgram();
        // The search is done before the fork because it allocates memory, which the child may not
        // do.
        if (program.empty()) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            throw Error("start gsettings", ENOENT, systemErrorText(ENOENT));
        }
        // Taken before the fork, so that the child can tell whether its parent is still the same
        // process.
        const pid_t caller = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            // Built before the pipe is closed, as close() may change errno.
            const Error error = lastError("start gsettings");
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            throw error;
        }
        if (pid == 0) {
            // If the caller died before prctl() took effect, no signal would ever come; the
            // changed parent id reveals this and the child ends.
            if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != caller)
                ::_exit(127);
            ::dup2(pipeFds[1], STDOUT_FILENO);
            if (quiet) {
                const int null = ::open("/dev/null", O_WRONLY);
                if (null >= 0)
                    ::dup2(null, STDERR_FILENO);
            }
            ::execve(program.c_str(), pointers.data(), environ);
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        return {pid, pipeFds[0]};
    }
#else
    (void)tiedToCaller;
#endif
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number directly, so errno is not consulted below.
    const int spawned = ::posix_spawnp(&pid, "gsettings", &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end is closed by now; while it stayed open, a reader would never see the
    // end of the output.
    if (spawned != 0) {
        ::close(pipeFds[0]);
        throw Error("start gsettings", spawned, systemErrorText(spawned));
    }
    return {pid, pipeFds[0]};
}

std::string runGsettings(const std::vector<std::string> &arguments, bool quiet)
{
    const GsettingsProcess started = startGsettings(arguments, quiet, false);
    std::string output;
    char buffer[4096];
    for (;;) {
        // The output is read to its end before waiting: a child blocked on a full pipe would never
        // exit.
        const ssize_t count = ::read(started.output, buffer, sizeof buffer);
        if (count > 0)
            output.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    ::close(started.output);
    int status = 0;
    // Waiting collects the exit status and keeps the child from staying a zombie; a signal only
    // restarts the wait.
    while (::waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The Error's code is the program's exit code here, not a system error number, or -1 when a
    // signal ended it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Error("run gsettings", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                    arguments.size() > 1 ? arguments[0] + " " + arguments[1] : std::string());
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

std::optional<std::string> gsettingsValue(const std::string &schema, const std::string &key)
{
    try {
        return runGsettings({"get", schema, key}, true);
    } catch (const Error &) {
        return std::nullopt;
    }
}

// `position` must be on the opening quote, single or double, and that same character ends the
// literal. For `'it\'s', 5` read from 0 the result is `it's` and `position` becomes 7, on the
// comma.
std::string gvariantUnquoted(const std::string &text, std::size_t &position)
{
    const char quote = text[position++];
    std::string result;
    while (position < text.size() && text[position] != quote) {
        // Skipping the backslash takes the next character as content, so an escaped quote does not
        // end the literal.
        if (text[position] == '\\' && position + 1 < text.size())
            ++position;
        result += text[position++];
    }
    // Steps over the closing quote; when there is none, `position` ends at size() + 1.
    ++position;
    return result;
}

} // namespace platform
