#include "platform/system_proxy.h"
#include "platform/error.h"

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

constexpr const char *kSchema = "org.gnome.system.proxy";

// Runs gsettings with `arguments` (no shell) and gives its standard output;
// a start failure or an exit code other than 0 throws.
std::string gsettings(const std::vector<std::string> &arguments)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw lastError("create pipe", "gsettings");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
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

// A GVariant text literal: single quotes, with backslash and quote escaped.
std::string quoted(const std::string &text)
{
    std::string result = "'";
    for (const char c : text) {
        if (c == '\\' || c == '\'')
            result += '\\';
        result += c;
    }
    return result + "'";
}

// Reads one GVariant string literal at `position` (as gsettings prints it).
std::string unquoted(const std::string &text, std::size_t &position)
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

std::string stringValue(const std::string &printed)
{
    if (printed.empty() || (printed[0] != '\'' && printed[0] != '"'))
        return printed;
    std::size_t position = 0;
    return unquoted(printed, position);
}

std::vector<std::string> listValue(const std::string &printed)
{
    std::vector<std::string> items;
    for (std::size_t position = 0; position < printed.size();) {
        if (printed[position] == '\'' || printed[position] == '"')
            items.push_back(unquoted(printed, position));
        else
            ++position;
    }
    return items;
}

// Windows' bypass forms in GNOME's: "<local>" stands for the local names, an
// IPv6 address loses its brackets.
std::vector<std::string> gnomeBypass(const std::vector<std::string> &bypass)
{
    std::vector<std::string> result;
    for (const auto &entry : bypass) {
        if (entry == "<local>") {
            for (const char *local : {"localhost", "127.0.0.0/8", "::1"})
                result.emplace_back(local);
        } else if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
            result.push_back(entry.substr(1, entry.size() - 2));
        } else {
            result.push_back(entry);
        }
    }
    return result;
}

} // namespace

void setSystemProxy(std::uint16_t port, const std::vector<std::string> &bypass)
{
    for (const char *protocol : {"http", "https", "socks"}) {
        const std::string schema = std::string(kSchema) + "." + protocol;
        gsettings({"set", schema, "host", quoted(kSystemProxyHost)});
        gsettings({"set", schema, "port", std::to_string(port)});
    }
    std::string list = "[";
    for (const auto &entry : gnomeBypass(bypass))
        list += (list.size() > 1 ? ", " : "") + quoted(entry);
    list += "]";
    gsettings({"set", kSchema, "ignore-hosts", list});
    gsettings({"set", kSchema, "mode", quoted("manual")});
}

SystemProxySetting readSystemProxy()
{
    SystemProxySetting setting;
    setting.enabled = stringValue(gsettings({"get", kSchema, "mode"})) == "manual";
    const std::string schema = std::string(kSchema) + ".http";
    const std::string host = stringValue(gsettings({"get", schema, "host"}));
    const std::string port = gsettings({"get", schema, "port"});
    if (!host.empty())
        setting.server = host + ":" + port;
    setting.bypass = listValue(gsettings({"get", kSchema, "ignore-hosts"}));
    return setting;
}

bool clearOwnSystemProxy()
{
    const SystemProxySetting setting = readSystemProxy();
    if (!setting.enabled || !isOwnProxyServer(setting.server))
        return false;
    gsettings({"set", kSchema, "mode", quoted("none")});
    return true;
}

} // namespace platform
