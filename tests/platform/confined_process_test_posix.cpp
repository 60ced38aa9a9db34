// The confinement of the helper's core and the app's direct core, run for
// real with the stand-in core, which starts a child, a grandchild and a
// daemon (a new session, orphaned at once): none of them outlives the core's
// stop, the core's own end, or the death of the process that holds it. A plain
// user gets the same in a user namespace, or is told why not.
#include "platform/confined_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;

const std::string STUB = VELNOR_CORE_STUB;
constexpr const char *HOLDER_FD = "VELNOR_TEST_CONFINED_HOLDER_FD";
constexpr const char *HOLDER_USER_NAMESPACE = "VELNOR_TEST_CONFINED_HOLDER_USERNS";
constexpr uid_t NOBODY = 65534;

// Core pipe names are machine-wide: the test program's process id in them
// keeps programs that run side by side apart (the holder is its child).
std::string pipeIdentifier(pid_t program)
{
    char text[33];
    std::snprintf(text, sizeof text, "%08x%024x", static_cast<unsigned>(program), 0xc0feu);
    return text;
}

std::string addressOf(const std::string &identifier)
{
    return "\\\\.\\pipe\\VelnorCore_" + identifier;
}

// The stand-in core and what it started, as the caller's system sees them.
struct Family {
    pid_t core = 0;
    pid_t child = 0;
    pid_t grandchild = 0;
    pid_t detached = 0;
    std::vector<pid_t> all() const { return {core, child, grandchild, detached}; }
    std::vector<pid_t> started() const { return {child, grandchild, detached}; }
};

// Reads the stand-in core's output up to the line with its sleepers' ids.
bool readSleepers(platform::PipeReader &output, Family &family)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto line = text.find("child pid ");
        if (line != std::string::npos && text.find('\n', line) != std::string::npos) {
            unsigned long child = 0, grandchild = 0, detached = 0;
            if (std::sscanf(text.c_str() + line, "child pid %lu grandchild pid %lu detached pid %lu", &child,
                            &grandchild, &detached) != 3)
                return false;
            family.child = static_cast<pid_t>(child);
            family.grandchild = static_cast<pid_t>(grandchild);
            family.detached = static_cast<pid_t>(detached);
            return child && grandchild && detached;
        }
        const std::size_t got = output.read(buffer, sizeof buffer);
        if (got == 0)
            return false;
        text.append(buffer, got);
    }
}

// Gone, or a zombie that nothing will wake.
bool gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

bool allGone(const std::vector<pid_t> &pids, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool done = true;
        for (pid_t pid : pids)
            done = done && gone(pid);
        if (done)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

void killAll(const std::vector<pid_t> &pids)
{
    for (pid_t pid : pids)
        if (pid > 0)
            kill(pid, SIGKILL);
}

// The process ids of the "NSpid:" line of /proc/<pid>/status, outermost first.
std::vector<long> namespacePids(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::vector<long> ids;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("NSpid:", 0) != 0)
            continue;
        std::istringstream values(line.substr(6));
        for (long id; values >> id;)
            ids.push_back(id);
    }
    return ids;
}

// A listening abstract socket, as the app's pipe server is here.
class PipeListener {
public:
    explicit PipeListener(const std::string &identifier) : _fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const std::string name = "VelnorCore_" + identifier;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        _listening = bind(_fd, reinterpret_cast<sockaddr *>(&address), length) == 0 && listen(_fd, 4) == 0;
    }
    ~PipeListener() { close(_fd); }
    bool listening() const { return _listening; }
    // The process id that the first connection's peer credentials give, or 0.
    pid_t peer()
    {
        pollfd ready{_fd, POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1)
            return 0;
        const int connection = accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
        ucred credentials{};
        socklen_t size = sizeof credentials;
        const bool known = connection >= 0 && getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
        if (connection >= 0)
            close(connection);
        return known ? credentials.pid : 0;
    }

private:
    int _fd;
    bool _listening = false;
};

// A user who may not make a PID namespace without a user namespace.
platform::LaunchOptions plainUserOptions()
{
    platform::LaunchOptions options;
    options.allowUserNamespace = geteuid() != 0;
    return options;
}

TEST(ConfinedProcessTree, EndsEverythingTheCoreStartedWhenStopped)
{
    PipeListener pipe(pipeIdentifier(getpid()));
    ASSERT_TRUE(pipe.listening());
    auto launched = platform::launchConfined(STUB, {addressOf(pipeIdentifier(getpid()))}, plainUserOptions());
    Family family;
    family.core = static_cast<pid_t>(launched.process->pid());
    if (launched.partialConfinement) {
        launched.process.reset();
        GTEST_SKIP() << "this kernel refuses the PID namespace: " << launched.partialConfinement->what();
    }
    ASSERT_TRUE(readSleepers(*launched.errorOutput, family));

    // The first process of a namespace of its own, known by the id the caller sees,
    // which is also the id its connection's peer credentials report.
    const auto ids = namespacePids(family.core);
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids.front(), family.core);
    EXPECT_EQ(ids.back(), 1);
    EXPECT_EQ(pipe.peer(), family.core);
    EXPECT_EQ(namespacePids(family.detached).size(), ids.size()) << "the daemon stays in the namespace";

    launched.process->terminate();
    std::optional<platform::ExitStatus> status;
    for (int i = 0; i < 500 && !(status = launched.process->exitStatus()); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->signaled);
    EXPECT_EQ(status->code, static_cast<std::uint32_t>(SIGKILL));
    // By the time the core's end is known, nothing it started is left.
    for (pid_t pid : family.started())
        EXPECT_TRUE(gone(pid)) << pid;
    char rest[4096];
    while (launched.errorOutput->read(rest, sizeof rest) > 0) {
    }
    // The read above ended: the last writer of the core's output is gone.
    launched.process.reset();
    EXPECT_TRUE(allGone(family.all()));
}

TEST(ConfinedProcessTree, EndsEverythingTheCoreStartedWhenItEndsByItself)
{
    auto launched = platform::launchConfined(STUB, {addressOf("fade0000000000000000000000000000")}, plainUserOptions());
    Family family;
    family.core = static_cast<pid_t>(launched.process->pid());
    if (launched.partialConfinement) {
        launched.process.reset();
        GTEST_SKIP() << "this kernel refuses the PID namespace: " << launched.partialConfinement->what();
    }
    ASSERT_TRUE(readSleepers(*launched.errorOutput, family));
    // The pidfd turns readable once the core and everything it started are gone.
    const int notifier = static_cast<int>(launched.process->exitNotifier());
    ASSERT_GE(notifier, 0);
    pollfd ended{notifier, POLLIN, 0};
    ASSERT_EQ(poll(&ended, 1, 10000), 1);
    const auto status = launched.process->exitStatus();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->signaled);
    EXPECT_EQ(status->code, 4u);
    for (pid_t pid : family.started())
        EXPECT_TRUE(gone(pid)) << pid;
    launched.process.reset();
}

// Runs only in the copy of this program that plays the holder (the helper or
// the app): starts the stand-in core confined, reports the ids and waits to
// be killed.
TEST(ConfinedProcessTree, HolderSide)
{
    const char *fdText = std::getenv(HOLDER_FD);
    if (!fdText)
        GTEST_SKIP() << "started by the holder tests";
    const int report = std::atoi(fdText);
    platform::LaunchOptions options;
    options.allowUserNamespace = std::getenv(HOLDER_USER_NAMESPACE) != nullptr;
    auto launched = platform::launchConfined(STUB, {addressOf(pipeIdentifier(getppid()))}, options);
    Family family;
    family.core = static_cast<pid_t>(launched.process->pid());
    readSleepers(*launched.errorOutput, family);
    const std::string line = std::to_string(family.core) + " " + std::to_string(family.child) + " " +
                             std::to_string(family.grandchild) + " " + std::to_string(family.detached) + " " +
                             std::to_string(launched.partialConfinement ? launched.partialConfinement->code() : 0) +
                             "\n";
    [[maybe_unused]] ssize_t sent = write(report, line.data(), line.size());
    for (;;)
        pause();
}

struct Holder {
    pid_t pid = 0;
    Family family;
    int partialCode = -1; // the system error of a partial confinement; 0: whole
};

// Starts this program as the holder, as `user` when given, and reads its report.
Holder startHolder(std::optional<uid_t> user, bool allowUserNamespace)
{
    int report[2];
    if (pipe(report) != 0)
        return {};
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string(HOLDER_FD) + "=" + std::to_string(report[1]));
    if (allowUserNamespace)
        environment.push_back(std::string(HOLDER_USER_NAMESPACE) + "=1");
    std::vector<char *> envp;
    for (auto &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The path itself: another user may not follow this process's /proc/self/exe.
    char selfPath[4096] = {};
    if (readlink("/proc/self/exe", selfPath, sizeof selfPath - 1) <= 0)
        return {};
    std::string self = selfPath;
    std::string filter = "--gtest_filter=ConfinedProcessTree.HolderSide";
    char *argv[] = {self.data(), filter.data(), nullptr};

    Holder holder;
    holder.pid = fork();
    if (holder.pid == 0) {
        close(report[0]);
        if (user && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0))
            _exit(2);
        execve(argv[0], argv, envp.data());
        _exit(3);
    }
    close(report[1]);
    std::string text;
    char buffer[256];
    pollfd ready{report[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && poll(&ready, 1, 30000) == 1) {
        const ssize_t got = read(report[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(report[0]);
    std::istringstream values(text);
    values >> holder.family.core >> holder.family.child >> holder.family.grandchild >> holder.family.detached >>
        holder.partialCode;
    return holder;
}

void killHolder(const Holder &holder)
{
    kill(holder.pid, SIGKILL);
    waitpid(holder.pid, nullptr, 0);
}

TEST(ConfinedProcessTree, NothingOutlivesAKilledHolder)
{
    const Holder holder = startHolder(std::nullopt, geteuid() != 0);
    ASSERT_GT(holder.family.core, 0);
    if (holder.partialCode != 0) {
        killHolder(holder);
        killAll(holder.family.all());
        GTEST_SKIP() << "this kernel refuses the PID namespace (os error " << holder.partialCode << ")";
    }
    for (pid_t pid : holder.family.all())
        EXPECT_FALSE(gone(pid)) << pid;
    killHolder(holder);
    EXPECT_TRUE(allGone(holder.family.all()));
}

// A plain user: the PID namespace lives in a user namespace of its own, where
// the core keeps its ids. Without that, only the process group is held, and
// the launch says why.
TEST(ConfinedProcessTree, PlainUserConfinesInAUserNamespaceOrSaysWhyNot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the holder as another user";
    PipeListener pipe(pipeIdentifier(getpid()));
    ASSERT_TRUE(pipe.listening());
    const Holder holder = startHolder(NOBODY, true);
    ASSERT_GT(holder.family.core, 0);
    if (holder.partialCode != 0) {
        killHolder(holder);
        killAll(holder.family.all());
        GTEST_SKIP() << "this kernel refuses user namespaces to plain users (os error " << holder.partialCode << ")";
    }
    EXPECT_EQ(pipe.peer(), holder.family.core);
    std::ifstream map("/proc/" + std::to_string(holder.family.core) + "/uid_map");
    std::string from, to, count;
    map >> from >> to >> count;
    EXPECT_EQ(from + " " + to + " " + count, "65534 65534 1");
    EXPECT_EQ(namespacePids(holder.family.core).back(), 1);
    killHolder(holder);
    EXPECT_TRUE(allGone(holder.family.all()));

    // Without the user namespace the kernel refuses: the core still runs, tied
    // to its holder, and the shortfall is reported.
    const Holder limited = startHolder(NOBODY, false);
    ASSERT_GT(limited.family.core, 0);
    EXPECT_EQ(limited.partialCode, EPERM);
    EXPECT_EQ(namespacePids(limited.family.core).size(), 1u);
    EXPECT_EQ(getpgid(limited.family.core), limited.family.core);
    killHolder(limited);
    EXPECT_TRUE(allGone({limited.family.core}));
    killAll(limited.family.started());
}

} // namespace
