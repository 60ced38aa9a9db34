#include "platform/gsettings_posix.h"
#include "platform/error.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform {

std::string runGsettings(const std::vector<std::string> &arguments, bool quiet)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw lastError("create pipe", "gsettings");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{"gsettings"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char *> pointers;
    for (auto &argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "gsettings", &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        throw Error("start gsettings", spawned, systemErrorText(spawned));
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
        if (count > 0)
            output.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Error("run gsettings", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                    argv.size() > 2 ? argv[1] + " " + argv[2] : std::string());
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

std::string gvariantUnquoted(const std::string &text, std::size_t &position)
{
    const char quote = text[position++];
    std::string result;
    while (position < text.size() && text[position] != quote) {
        if (text[position] == '\\' && position + 1 < text.size())
            ++position;
        result += text[position++];
    }
    ++position;
    return result;
}

} // namespace platform
