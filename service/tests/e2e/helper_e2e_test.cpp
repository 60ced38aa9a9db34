// End-to-end run of a test build of the helper: its command line, then the
// service mode with a published port, the owner check, the request checks, and
// the stand-in core started, logged, stopped and ended with its children.
#include "http_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;
using namespace e2e;

const std::string HELPER = VELNOR_E2E_HELPER;
const std::string CORE = VELNOR_E2E_CORE;

struct RunResult {
    int exitCode = -1;
    std::string errorOutput;
};

struct Running {
    pid_t pid = -1;
    int errors = -1;
};

// Starts a program with its error output on a pipe.
Running startProgram(const std::string &program, const std::vector<std::string> &arguments)
{
    int errors[2];
    if (pipe(errors) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(errors[1], STDERR_FILENO);
        close(errors[0]);
        close(errors[1]);
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const auto &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(126);
    }
    close(errors[1]);
    return {pid, errors[0]};
}

// Collects the error output of a started program and waits for its end.
RunResult finishProgram(const Running &running)
{
    RunResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(running.errors, buffer, sizeof buffer)) > 0)
        result.errorOutput.append(buffer, static_cast<size_t>(got));
    close(running.errors);
    int status = 0;
    waitpid(running.pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

RunResult runProgram(const std::string &program, const std::vector<std::string> &arguments)
{
    return finishProgram(startProgram(program, arguments));
}

// A listening abstract Unix-domain socket: what the app's pipe server is here.
class PipeServer {
public:
    explicit PipeServer(const std::string &hex) : _address(PIPE_PREFIX + hex)
    {
        _fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        const std::string abstractName = "VelnorCore_" + hex;
        std::memcpy(name.sun_path + 1, abstractName.data(), abstractName.size());
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstractName.size());
        _bound = bind(_fd, reinterpret_cast<sockaddr *>(&name), length) == 0 && listen(_fd, 4) == 0;
    }
    ~PipeServer() { close(_fd); }
    const std::string &address() const { return _address; }
    bool bound() const { return _bound; }
    // The process id that the peer credentials of the next connection give (the
    // stand-in core connects as the real one does), or 0.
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
    std::string _address;
    int _fd = -1;
    bool _bound = false;
};

bool processGone(pid_t pid)
{
    // Read with plain reads: a process that ends between the open and the
    // read fails the read (ESRCH), which the stream library throws for.
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    std::string text;
    char buffer[512];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(count));
    ::close(fd);
    if (count < 0)
        return true;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// The processes that the stand-in core started, from its line "child pid <a>
// grandchild pid <b> detached pid <c>" (the detached one: a daemon in a session
// of its own); empty when the line is not there.
std::vector<pid_t> sleepersOf(const std::string &line)
{
    unsigned long child = 0, grandchild = 0, detached = 0;
    if (std::sscanf(line.c_str(), "child pid %lu grandchild pid %lu detached pid %lu", &child, &grandchild,
                    &detached) != 3 ||
        !child || !grandchild || !detached)
        return {};
    return {static_cast<pid_t>(child), static_cast<pid_t>(grandchild), static_cast<pid_t>(detached)};
}

bool allGone(const std::vector<pid_t> &pids)
{
    return std::all_of(pids.begin(), pids.end(), processGone);
}

bool noneGone(const std::vector<pid_t> &pids)
{
    return std::none_of(pids.begin(), pids.end(), processGone);
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = 15000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The helper in service mode, with its runtime folder of its own.
class HelperService {
public:
    HelperService()
    {
        char pattern[] = "/tmp/velnor-helper-e2e-XXXXXX";
        _base = mkdtemp(pattern);
        _runtime = _base / "runtime";
        _pid = fork();
        if (_pid == 0) {
            setenv("VELNOR_HELPER_RUNTIME_DIR", _runtime.c_str(), 1);
            execl(HELPER.c_str(), HELPER.c_str(), "--owner-sid", "S-1-22-1-0", static_cast<char *>(nullptr));
            _exit(126);
        }
        waitUntil([this] { return readPort().has_value(); });
        if (auto port = readPort())
            _port = *port;
    }
    ~HelperService()
    {
        if (_pid > 0)
            stop();
        fs::remove_all(_base);
    }

    std::optional<std::uint16_t> readPort() const
    {
        std::ifstream file(_runtime / "Port");
        unsigned port = 0;
        if (file >> port && port > 0 && port < 65536)
            return static_cast<std::uint16_t>(port);
        return std::nullopt;
    }
    bool portPublished() const { return fs::exists(_runtime / "Port"); }
    std::uint16_t port() const { return _port; }

    // Sends the stop signal and returns the exit code.
    int stop() { return end(SIGTERM); }
    // Kills the helper, which gets no chance to clean up.
    void kill() { end(SIGKILL); }

    std::string logs() { return roundTrip(_port, get("/logs")).body; }

private:
    int end(int signal)
    {
        ::kill(_pid, signal);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path _base;
    fs::path _runtime;
    pid_t _pid = -1;
    std::uint16_t _port = 0;
};

std::string sha256Of(const std::string &path)
{
    const std::string command = "sha256sum '" + path + "'";
    FILE *pipe = popen(command.c_str(), "r");
    char buffer[65] = {};
    const size_t got = pipe ? fread(buffer, 1, 64, pipe) : 0;
    if (pipe)
        pclose(pipe);
    return std::string(buffer, got);
}

class HelperEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to connect as another account";
    }
};

TEST_F(HelperEndToEnd, CommandLineFailuresPrintTheirChainAndExitWithOne)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string report;
    };
    const std::vector<Case> cases = {
        {{}, "Error: the helper service was registered without an owner; reinstall it\n"},
        {{"uninstall", "now"}, "Error: unknown helper command: uninstall\n"},
        {{"--owner-sid"}, "Error: unknown helper command: --owner-sid\n"},
        {{"INSTALL", "--owner-pid", "5"}, "Error: unknown helper command: INSTALL\n"},
        {{"install"}, "Error: install takes exactly --owner-pid <pid>\n"},
        {{"install", "--owner-pid"}, "Error: install takes exactly --owner-pid <pid>\n"},
        {{"install", "--owner-pid", "42", "extra"}, "Error: install takes exactly --owner-pid <pid>\n"},
        {{"install", "--pid", "42"}, "Error: install takes exactly --owner-pid <pid>\n"},
        {{"install", "--owner-pid", "0"}, "Error: --owner-pid is not a process ID\n"},
        {{"install", "--owner-pid", "-5"}, "Error: --owner-pid is not a process ID\n"},
        {{"install", "--owner-pid", "4294967296"}, "Error: --owner-pid is not a process ID\n"},
        {{"install", "--owner-pid", "12a"}, "Error: --owner-pid is not a process ID\n"},
        {{"install", "--owner-pid", ""}, "Error: --owner-pid is not a process ID\n"},
        {{"--owner-sid", "s-1-5-18"}, "Error: --owner-sid is not a SID\n"},
        {{"--owner-sid", "S-1-"}, "Error: --owner-sid is not a SID\n"},
        {{"--owner-sid", "S-1-5--18"}, "Error: --owner-sid is not a SID\n"},
        {{"--owner-sid", "\xff"}, "Error: --owner-sid is not a SID\n"},
        {{"bad\xff"}, "Error: unknown helper command: bad\xEF\xBF\xBD\n"},
        // A process that does not exist: one system cause, unnumbered.
        {{"install", "--owner-pid", "4294967295"},
         "Error: read the account of process 4294967295\n\nCaused by:\n    No such process (os error 3)\n"},
        // No service manager here: the manager's error with its system cause, numbered.
        {{"uninstall"},
         "Error: open Windows service manager\n\nCaused by:\n    0: IO error in winapi call\n    1: Operation not "
         "supported (os error 95)\n"},
    };
    std::vector<Running> runs;
    for (const auto &entry : cases)
        runs.push_back(startProgram(HELPER, entry.arguments));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto &entry = cases[i];
        std::string shown;
        for (const auto &argument : entry.arguments)
            shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        const auto result = finishProgram(runs[i]);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errorOutput, entry.report);
    }
}

TEST_F(HelperEndToEnd, InstallerRefusesAFolderThatOthersCanWrite)
{
    char pattern[] = "/tmp/velnor-helper-open-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    chmod(folder.c_str(), 0777);
    const fs::path copy = folder / "VelnorHelperService";
    fs::copy_file(HELPER, copy);
    const auto result = runProgram(copy, {"install", "--owner-pid", std::to_string(getpid())});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errorOutput,
              "Error: refusing to install from a folder that ordinary users can write to: " + folder.string() + "\n");
    fs::remove_all(folder);
}

TEST_F(HelperEndToEnd, RefusesOtherAccountsSilentlyAndLogsOnce)
{
    HelperService helper;
    ASSERT_NE(helper.port(), 0);
    const std::uint16_t port = helper.port();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            const int fd = static_cast<int>(connectTo(port));
            if (fd < 0)
                _exit(3);
            const std::string request = get("/logs");
            [[maybe_unused]] ssize_t sent = write(fd, request.data(), request.size());
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, 5000) <= 0)
                _exit(4);
            char byte;
            const ssize_t got = read(fd, &byte, 1);
            _exit(got <= 0 ? 0 : 5); // closed (or reset) without a byte
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "attempt " << attempt;
    }
    const auto logs = helper.logs();
    EXPECT_EQ(logs, "Helper refused a connection from an account other than its owner");
    EXPECT_EQ(helper.stop(), 0);
}

TEST_F(HelperEndToEnd, AnswersEveryRefusalWithItsReply)
{
    HelperService helper;
    ASSERT_NE(helper.port(), 0);
    const std::string digest = sha256Of(CORE);
    expectRefusals(helper.port(), digest, HELPER);
    EXPECT_EQ(helper.stop(), 0);
}

// Where the kernel refuses the helper a PID namespace, it holds its cores by
// their process group only (and says so in its log): the daemon of the
// stand-in core would then outlive the test and keep its output open, so it is
// ended here, and the caller skips the test.
bool endWhenHeldByGroupOnly(const std::string &logs, const std::vector<pid_t> &sleepers)
{
    if (logs.find("Helper could not confine the Core's processes as a whole") == std::string::npos)
        return false;
    for (pid_t pid : sleepers)
        kill(pid, SIGKILL);
    return true;
}

TEST_F(HelperEndToEnd, StartsLogsStopsAndEndsTheVerifiedCore)
{
    HelperService helper;
    ASSERT_NE(helper.port(), 0);
    const std::string session = "0123456789abcdef0123456789abcdef";
    PipeServer pipe("00112233445566778899aabbccddeeff");
    ASSERT_TRUE(pipe.bound());

    // Start: the reply names the session and the core's process, by the id
    // that the pipe's peer credentials give for its connection.
    Reply started = roundTrip(helper.port(), post("/start", startBody(pipe.address(), session)));
    ASSERT_EQ(started.status, 200) << started.body;
    const auto reply = json::parse(started.body);
    EXPECT_EQ(reply.at("sessionId"), session);
    const pid_t core = reply.at("pid").get<pid_t>();
    ASSERT_GT(core, 0);
    EXPECT_EQ(started.body, R"({"sessionId":")" + session + R"(","pid":)" + std::to_string(core) + "}");
    EXPECT_EQ(pipe.peer(), core);

    // Its error output reaches the log ring, the newest 100 lines.
    std::string logs;
    ASSERT_TRUE(waitUntil([&] { return (logs = helper.logs()).find("child pid ") != std::string::npos; }));
    auto lines = splitLines(logs);
    const auto sleepers = sleepersOf(lines.back());
    if (endWhenHeldByGroupOnly(logs, sleepers))
        GTEST_SKIP() << "this kernel refuses the helper a PID namespace: " << logs;
    ASSERT_EQ(lines.size(), 100u);
    const std::vector<std::string> tail(lines.end() - 6, lines.end() - 1);
    EXPECT_EQ(tail, (std::vector<std::string>{"line 120", "stub core serving " + pipe.address(), "arguments 1",
                                               "bad byte \xEF\xBF\xBD kept", ""}));
    ASSERT_EQ(sleepers.size(), 3u) << lines.back();
    EXPECT_TRUE(noneGone(sleepers));

    // A stop of another session leaves the core running.
    Reply mismatch = roundTrip(helper.port(), post("/stop", json{{"sessionId", std::string(32, 'f')}}.dump()));
    EXPECT_EQ(mismatch.status, 409);
    EXPECT_EQ(mismatch.body, R"({"sessionId":")" + std::string(32, 'f') + R"(","stopped":false,"reason":"sessionMismatch"})");
    EXPECT_FALSE(processGone(core));

    // The right session stops it, with every process it started: its child,
    // their child and the daemon in a session of its own.
    Reply stopped = roundTrip(helper.port(), post("/stop", json{{"sessionId", session}}.dump()));
    EXPECT_EQ(stopped.status, 200);
    EXPECT_EQ(stopped.body, R"({"sessionId":")" + session + R"(","stopped":true})");
    EXPECT_TRUE(processGone(core));
    EXPECT_TRUE(allGone(sleepers));
    Reply again = roundTrip(helper.port(), post("/stop", json{{"sessionId", session}}.dump()));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, R"({"sessionId":")" + session + R"(","stopped":false,"reason":"notRunning"})");

    // A core that ends by itself is noticed and its slot emptied.
    PipeServer leaving("dead0000000000000000000000000000");
    const std::string leavingSession(32, 'd');
    ASSERT_EQ(roundTrip(helper.port(), post("/start", startBody(leaving.address(), leavingSession))).status, 200);
    ASSERT_TRUE(waitUntil([&] { return helper.logs().find("Core exited on its own") != std::string::npos; }));
    lines = splitLines(helper.logs());
    EXPECT_EQ(lines.back(), "Core exited on its own: exit code: 3");
    EXPECT_EQ(lines[lines.size() - 2], "leaving");
    EXPECT_EQ(json::parse(roundTrip(helper.port(), post("/stop", json{{"sessionId", leavingSession}}.dump())).body)
                  .at("reason"),
              "notRunning");

    // The processes that the last start of `address` started.
    const auto sleepersAfterStart = [&](const std::string &address) {
        std::vector<pid_t> found;
        waitUntil([&] {
            lines = splitLines(helper.logs());
            auto serving = std::find(lines.rbegin(), lines.rend(), "stub core serving " + address);
            if (serving == lines.rend())
                return false;
            auto line = std::find_if(lines.rbegin(), serving,
                                     [](const std::string &l) { return l.rfind("child pid ", 0) == 0; });
            found = line == serving ? std::vector<pid_t>{} : sleepersOf(*line);
            return !found.empty();
        });
        return found;
    };

    // A start replaces the running core and ends what it started; shutdown
    // ends the last one with its processes.
    Reply first = roundTrip(helper.port(), post("/start", startBody(pipe.address(), session)));
    ASSERT_EQ(first.status, 200);
    const pid_t replacedCore = json::parse(first.body).at("pid").get<pid_t>();
    const auto replaced = sleepersAfterStart(pipe.address());
    ASSERT_EQ(replaced.size(), 3u);
    PipeServer pipe2("ffeeddccbbaa99887766554433221100");
    Reply replacing = roundTrip(helper.port(), post("/start", startBody(pipe2.address(), std::string(32, 'e'))));
    ASSERT_EQ(replacing.status, 200);
    EXPECT_TRUE(processGone(replacedCore));
    EXPECT_TRUE(allGone(replaced));
    const pid_t last = json::parse(replacing.body).at("pid").get<pid_t>();
    const auto lastSleepers = sleepersAfterStart(pipe2.address());
    ASSERT_EQ(lastSleepers.size(), 3u);
    EXPECT_FALSE(processGone(last));
    EXPECT_TRUE(noneGone(lastSleepers));

    EXPECT_EQ(helper.stop(), 0);
    EXPECT_FALSE(helper.portPublished());
    EXPECT_TRUE(processGone(last));
    EXPECT_TRUE(allGone(lastSleepers));
}

TEST_F(HelperEndToEnd, NothingTheCoreStartedOutlivesAKilledHelper)
{
    HelperService helper;
    ASSERT_NE(helper.port(), 0);
    PipeServer pipe("00112233445566778899aabbccddeeff");
    ASSERT_TRUE(pipe.bound());
    Reply started = roundTrip(helper.port(), post("/start", startBody(pipe.address(), std::string(32, 'a'))));
    ASSERT_EQ(started.status, 200) << started.body;
    const pid_t core = json::parse(started.body).at("pid").get<pid_t>();
    std::string logs;
    ASSERT_TRUE(waitUntil([&] { return (logs = helper.logs()).find("child pid ") != std::string::npos; }));
    auto family = sleepersOf(splitLines(logs).back());
    if (endWhenHeldByGroupOnly(logs, family))
        GTEST_SKIP() << "this kernel refuses the helper a PID namespace: " << logs;
    ASSERT_EQ(family.size(), 3u);
    family.push_back(core);
    EXPECT_TRUE(noneGone(family));

    helper.kill();
    EXPECT_TRUE(waitUntil([&] { return allGone(family); }));
}

TEST_F(HelperEndToEnd, ShutdownClosesIdleConnectionsAndWithdrawsThePort)
{
    HelperService helper;
    ASSERT_NE(helper.port(), 0);
    const Socket idle = connectTo(helper.port());
    ASSERT_GE(idle, 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(helper.stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(helper.portPublished());
    EXPECT_TRUE(closesSoon(idle));
    closeSocket(idle);
    EXPECT_LT(connectTo(helper.port()), 0);
}

} // namespace
