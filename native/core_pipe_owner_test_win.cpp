// The helper's check that whoever asks for a core serves the core's pipe, run
// for real on Windows: the app's own named-pipe server in this process, the
// helper's look-up (TCP client and pipe server) in a second one, and a core
// client in a third. The look-up connects to the pipe, so the app's server
// sees it as a client that comes and goes before the core; the app must take
// the core's connection and not the look-up's, and the look-up must wait for
// an instance that another client holds instead of failing at once. A client
// that leaves before the server has taken it, at the server's start or later,
// must not stop the server; one that stays is refused once the launched core
// is known, which frees the one instance for the core.
#include "native/pipe_client.h"
#include "native/pipe_path.h"
#include "native/pipe_server_watch.h"
#include "platform/command_line.h"
#include "platform/error.h"
#include "platform/pipe_server.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace velnor::native;
using namespace std::chrono_literals;

namespace {

constexpr const char *OWNER_CHECK = "owner-check";
constexpr const char *CORE = "core";
constexpr const char *LOOK_UPS = "look-ups";
constexpr int kLookUps = 40;

void say(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The helper's side: takes one connection on a loopback port of its own (the
// HTTP request's connection) and checks, as the helper does before it starts a
// core, that the connecting process serves the pipe address.
int runOwnerCheck(const std::string &address)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in bound {};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof bound;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr *>(&bound), sizeof bound) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &length) != 0)
        return 2;
    say("port " + std::to_string(ntohs(bound.sin_port)));
    SOCKET accepted = accept(listener, nullptr, nullptr);
    sockaddr_in local {}, remote {};
    int localLength = sizeof local, remoteLength = sizeof remote;
    if (accepted == INVALID_SOCKET || getsockname(accepted, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
        getpeername(accepted, reinterpret_cast<sockaddr *>(&remote), &remoteLength) != 0)
        return 2;
    char request[4];
    if (recv(accepted, request, sizeof request, MSG_WAITALL) != sizeof request)
        return 2;
    say("checking");
    try {
        const auto server = platform::tcpClientPipeServer({ntohl(local.sin_addr.s_addr), ntohs(local.sin_port)},
                                                          {ntohl(remote.sin_addr.s_addr), ntohs(remote.sin_port)},
                                                          address);
        say(server ? "served " + std::to_string(*server) : "not served");
    } catch (const platform::Error &error) {
        say("error " + std::to_string(error.code()));
    }
    closesocket(accepted);
    closesocket(listener);
    return 0;
}

// Look-ups one after another, from before the pipe exists until the server
// has answered kLookUps of them, or one fails.
int runLookUps(const std::string &address)
{
    bool waiting = true;
    int served = 0;
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (served < kLookUps && GetTickCount64() < deadline) {
        try {
            if (platform::pipeServerProcessIds(address).empty()) {
                if (waiting)
                    say("looking");
                waiting = false;
                continue;
            }
        } catch (const platform::Error &error) {
            say("error " + std::to_string(error.code()) + " after " + std::to_string(served));
            return 1;
        }
        ++served;
    }
    say("served " + std::to_string(served));
    return 0;
}

// The core's side: connects and stays until the server lets it go.
int runCore(const std::string &address)
{
    PipeClient client;
    try {
        client.connect(address);
    } catch (const std::exception &error) {
        say(std::string("error ") + error.what());
        return 1;
    }
    say("connected");
    char buffer[256];
    while (client.readSome(buffer, sizeof buffer) > 0) {
    }
    return 0;
}

// This program again in one of its roles, its standard output read line by line.
class Child {
public:
    Child(const char *role, const std::string &address)
    {
        SECURITY_ATTRIBUTES inheritable {sizeof inheritable, nullptr, TRUE};
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&_output, &writeEnd, &inheritable, 0))
            return;
        SetHandleInformation(_output, HANDLE_FLAG_INHERIT, 0);
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const std::string arguments = std::string(" ") + role + " " + platform::quoteWindowsArgument(address);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\"" + widen(arguments);
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info {};
        if (CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            _process = info.hProcess;
            _pid = info.dwProcessId;
        }
        CloseHandle(writeEnd);
    }
    ~Child()
    {
        if (_process) {
            TerminateProcess(_process, 1);
            WaitForSingleObject(_process, 10000);
            CloseHandle(_process);
        }
        if (_output)
            CloseHandle(_output);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    uint32_t pid() const { return _pid; }
    bool started() const { return _process != nullptr; }

    // The next line it writes; empty once it has ended.
    std::string line()
    {
        std::string text;
        char c = 0;
        DWORD got = 0;
        while (ReadFile(_output, &c, 1, &got, nullptr) && got == 1 && c != '\n')
            text += c;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        return text;
    }

    bool ended(std::chrono::milliseconds limit)
    {
        return WaitForSingleObject(_process, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
    }

private:
    HANDLE _process = nullptr;
    HANDLE _output = nullptr;
    uint32_t _pid = 0;
};

// A loopback connection to the owner check's port: the request's connection,
// made by this process, which serves the pipe.
class Request {
public:
    explicit Request(Child &check)
    {
        const std::string port = check.line();
        if (port.rfind("port ", 0) != 0)
            return;
        _socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(std::stoi(port.substr(5))));
        // A client that has sent its request, as the helper's clients have
        // (Wine names a socket's owner only once it has been used).
        if (connect(_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            send(_socket, "POST", 4, 0) != 4) {
            closesocket(_socket);
            _socket = INVALID_SOCKET;
        }
    }
    ~Request()
    {
        if (_socket != INVALID_SOCKET)
            closesocket(_socket);
    }
    bool made() const { return _socket != INVALID_SOCKET; }

private:
    SOCKET _socket = INVALID_SOCKET;
};

std::string newAddress()
{
    char hex[33];
    std::snprintf(hex, sizeof hex, "%08lx%08lx0000000000000000", GetCurrentProcessId(), GetTickCount());
    return std::string(kPipePrefix) + "VelnorCore_" + hex;
}

using Kind = PipeServerEvent::Kind;

TEST(CorePipeOwnerWin, TheHelpersLookUpIsNotTakenForTheCoreAndTheCoresConnectionIs)
{
    const std::string address = newAddress();
    PipeServerWatch app(address);

    // The helper checks the request before it starts a core.
    Child check(OWNER_CHECK, address);
    ASSERT_TRUE(check.started());
    Request request(check);
    ASSERT_TRUE(request.made());
    EXPECT_EQ(check.line(), "checking");
    EXPECT_EQ(check.line(), "served " + std::to_string(GetCurrentProcessId()));

    // Then it starts the core, which connects; the app learns the core's
    // process id from the helper's answer, whenever that arrives.
    Child core(CORE, address);
    ASSERT_TRUE(core.started());
    EXPECT_EQ(core.line(), "connected");
    app.expect(core.pid());

    const auto chosen = app.core();
    ASSERT_TRUE(chosen.has_value()) << "the core's connection was not taken";
    EXPECT_EQ(chosen->processId, static_cast<int64_t>(core.pid()));
    EXPECT_EQ(chosen->generation, 2);
    EXPECT_TRUE(app.server().isConnected(static_cast<uint64_t>(chosen->generation)));
    // The look-up was a client of its own, which had left before the core came.
    EXPECT_EQ(app.seen(3), (std::vector<SeenPipeEvent> {{Kind::connected, 1, check.pid()},
                                                        {Kind::disconnected, 1, std::nullopt},
                                                        {Kind::connected, 2, core.pid()}}));
}

TEST(CorePipeOwnerWin, TheLookUpWaitsForAnInstanceThatAnotherClientHolds)
{
    const std::string address = newAddress();
    PipeServerWatch app(address);
    Child holder(CORE, address);
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.line(), "connected");

    // A client that stays holds the one instance: the look-up gives up after
    // its wait, and the request is refused.
    {
        Child check(OWNER_CHECK, address);
        Request request(check);
        ASSERT_TRUE(request.made());
        EXPECT_EQ(check.line(), "checking");
        EXPECT_EQ(check.line(), "error " + std::to_string(ERROR_PIPE_BUSY));
    }

    // One that leaves while the look-up waits: the look-up gets the instance.
    Child check(OWNER_CHECK, address);
    Request request(check);
    ASSERT_TRUE(request.made());
    EXPECT_EQ(check.line(), "checking");
    // Long enough for the look-up to meet the taken instance; were it shorter,
    // the look-up would find the instance free and the test would pass anyway.
    std::this_thread::sleep_for(500ms);
    app.server().dropClient(1);
    EXPECT_EQ(check.line(), "served " + std::to_string(GetCurrentProcessId()));
    EXPECT_TRUE(holder.ended(10s));
    EXPECT_EQ(app.seen(4), (std::vector<SeenPipeEvent> {{Kind::connected, 1, holder.pid()},
                                                        {Kind::disconnected, 1, std::nullopt},
                                                        {Kind::connected, 2, check.pid()},
                                                        {Kind::disconnected, 2, std::nullopt}}));
}

// The launched core connects, or has connected: told its process id as the
// lease gives it, the app takes its connection.
void expectCoreTaken(PipeServerWatch &app, Child &core)
{
    ASSERT_TRUE(core.started());
    app.expect(core.pid());
    EXPECT_EQ(core.line(), "connected");
    const auto chosen = app.core();
    ASSERT_TRUE(chosen.has_value()) << "the core's connection was not taken";
    EXPECT_EQ(chosen->processId, static_cast<int64_t>(core.pid()));
}

// Whether the server reported a failure among what it has reported so far.
bool anyFailure(const std::vector<SeenPipeEvent> &seen)
{
    return std::any_of(seen.begin(), seen.end(), [](const SeenPipeEvent &e) { return e.kind == Kind::failed; });
}

// The helper's look-up opens and closes the pipe before the server has started
// to wait for its first client (here from the server's own I/O thread, held
// back for it): the server meets a client that has already gone, lets it go
// and waits again, and the core that comes next is taken.
TEST(CorePipeOwnerWin, AClientGoneBeforeTheFirstAcceptLeavesThePipeToTheCore)
{
    const std::string address = newAddress();
    std::string lookedUp;
    PipeServerWatch app(address, [&] {
        try {
            const auto servers = platform::pipeServerProcessIds(address);
            lookedUp = servers.empty() ? "not served" : "served " + std::to_string(servers.front());
        } catch (const platform::Error &error) {
            lookedUp = "error " + std::to_string(error.code());
        }
    });

    Child core(CORE, address);
    expectCoreTaken(app, core);
    EXPECT_EQ(lookedUp, "served " + std::to_string(GetCurrentProcessId()));
    // The look-up was never taken as a client.
    EXPECT_EQ(app.seen(1), (std::vector<SeenPipeEvent> {{Kind::connected, 1, core.pid()}}));
}

// Look-ups in a loop from before the server exists: whenever one leaves
// before the server has taken it, at the first wait or at a later one, the
// server goes on, and the core connects afterwards.
TEST(CorePipeOwnerWin, LookUpsInALoopFromTheServersStartDoNotStopIt)
{
    const std::string address = newAddress();
    Child lookUps(LOOK_UPS, address);
    ASSERT_TRUE(lookUps.started());
    ASSERT_EQ(lookUps.line(), "looking");
    PipeServerWatch app(address);
    EXPECT_EQ(lookUps.line(), "served " + std::to_string(kLookUps));

    Child core(CORE, address);
    expectCoreTaken(app, core);
    EXPECT_FALSE(anyFailure(app.seen(0)));
}

// A client of another process that stays holds the one instance. Once the
// launched core is known it is refused, and the core, which waits for the
// instance, gets it.
TEST(CorePipeOwnerWin, AStrangerThatStaysIsRefusedOnceTheCoreIsKnownAndTheCoreGetsThePipe)
{
    const std::string address = newAddress();
    PipeServerWatch app(address);
    Child stranger(CORE, address);
    ASSERT_TRUE(stranger.started());
    ASSERT_EQ(stranger.line(), "connected");

    Child core(CORE, address);
    expectCoreTaken(app, core);
    EXPECT_TRUE(stranger.ended(10s)) << "the stranger was let go";
    EXPECT_EQ(app.seen(3), (std::vector<SeenPipeEvent> {{Kind::connected, 1, stranger.pid()},
                                                        {Kind::disconnected, 1, std::nullopt},
                                                        {Kind::connected, 2, core.pid()}}));
}

} // namespace

int main(int argc, char **argv)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 2;
    if (argc == 3 && std::string(argv[1]) == OWNER_CHECK)
        return runOwnerCheck(argv[2]);
    if (argc == 3 && std::string(argv[1]) == CORE)
        return runCore(argv[2]);
    if (argc == 3 && std::string(argv[1]) == LOOK_UPS)
        return runLookUps(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
