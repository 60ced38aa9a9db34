// Stand-in core for the helper's end-to-end test and the confinement tests.
// It speaks no pipe protocol: it writes lines to its error output, starts
// processes that sleep (a child, a grandchild and one that leaves: a new
// session on POSIX, a detached process group on Windows), tells their ids as
// the system outside its confinement knows them, and waits until it is ended. An address whose identifier starts with "dead" makes it exit by
// itself with code 3 after its output; one that starts with "fade" makes it
// exit with code 4 once its sleepers run. It connects to the pipe it is given
// (a named pipe on Windows, an abstract Unix-domain socket elsewhere), as the
// real core does, so that the server can check who connected, and stays
// connected.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <cstddef>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {
constexpr const char *SLEEPER = "--sleep";
constexpr const char *SLEEPING_PARENT = "--sleep-with-child";

struct Sleepers {
    unsigned long child = 0;
    unsigned long grandchild = 0;
    unsigned long detached = 0;
};

#ifdef _WIN32
[[noreturn]] void sleepForever()
{
    for (;;)
        Sleep(INFINITE);
}

// This program again in `mode`, with the error output inherited and the
// standard output on `output` (the own one when null).
unsigned long startSelf(const char *mode, DWORD flags, HANDLE output = nullptr)
{
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return 0;
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" ";
    for (const char *c = mode; *c; ++c)
        commandLine += static_cast<wchar_t>(*c);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdOutput = output ? output : GetStdHandle(STD_OUTPUT_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &info))
        return 0;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

Sleepers startSleepers()
{
    Sleepers sleepers;
    // The middle process tells its child's id on a pipe of its own.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        sleepers.child = startSelf(SLEEPING_PARENT, 0, writeEnd);
        CloseHandle(writeEnd);
        char text[32] = {};
        DWORD got = 0;
        if (sleepers.child && ReadFile(readEnd, text, sizeof text - 1, &got, nullptr))
            sleepers.grandchild = std::strtoul(text, nullptr, 10);
        CloseHandle(readEnd);
    }
    sleepers.detached = startSelf(SLEEPER, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP);
    return sleepers;
}

[[noreturn]] void sleepWithChild()
{
    std::printf("%lu\n", startSelf(SLEEPER, 0));
    std::fflush(stdout);
    sleepForever();
}

// Connects to the named pipe "\\\\.\\pipe\\<name>" and leaves the connection
// open (the handle is not inherited), waiting a moment while the server's one
// instance is taken.
void connectToPipe(const std::string &address)
{
    if (address.rfind("\\\\.\\pipe\\", 0) != 0)
        return;
    const std::wstring name(address.begin(), address.end());
    for (int attempt = 0; attempt < 10; ++attempt) {
        HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(name.c_str(), 1000))
            return;
    }
}
#else
[[noreturn]] void sleepForever()
{
    for (;;)
        pause();
}

// The process's own id as /proc shows it: the id that the system outside a
// PID namespace of the core's own knows it by.
pid_t ownId()
{
    char text[32] = {};
    if (readlink("/proc/self", text, sizeof text - 1) > 0)
        return static_cast<pid_t>(std::strtol(text, nullptr, 10));
    return getpid();
}

// Each sleeper tells its own id on its pipe.
void tellOwnId(int fd)
{
    const pid_t id = ownId();
    [[maybe_unused]] ssize_t sent = write(fd, &id, sizeof id);
}

unsigned long readId(int fd)
{
    pid_t id = 0;
    return read(fd, &id, sizeof id) == static_cast<ssize_t>(sizeof id) ? static_cast<unsigned long>(id) : 0;
}

// Connects to "\\\\.\\pipe\\<name>" as the abstract socket "<name>"; the
// connection is left open.
void connectToPipe(const std::string &address)
{
    const std::string prefix = "\\\\.\\pipe\\";
    if (address.compare(0, prefix.size(), prefix) != 0)
        return;
    const std::string name = address.substr(prefix.size());
    sockaddr_un socketAddress{};
    if (name.size() + 1 > sizeof socketAddress.sun_path)
        return;
    socketAddress.sun_family = AF_UNIX;
    std::memcpy(socketAddress.sun_path + 1, name.data(), name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&socketAddress), length) != 0)
        close(fd);
}

Sleepers startSleepers()
{
    Sleepers sleepers;
    int ids[3][2];
    for (auto &pipeEnds : ids)
        if (pipe(pipeEnds) != 0)
            return sleepers;
    const pid_t child = fork();
    if (child == 0) {
        tellOwnId(ids[0][1]);
        if (fork() == 0) {
            tellOwnId(ids[1][1]);
            sleepForever();
        }
        sleepForever();
    }
    // A daemon: a new session, and orphaned at once.
    const pid_t leaving = fork();
    if (leaving == 0) {
        setsid();
        if (fork() == 0) {
            tellOwnId(ids[2][1]);
            sleepForever();
        }
        _exit(0);
    }
    if (leaving > 0)
        waitpid(leaving, nullptr, 0);
    if (child > 0) {
        sleepers.child = readId(ids[0][0]);
        sleepers.grandchild = readId(ids[1][0]);
    }
    if (leaving > 0)
        sleepers.detached = readId(ids[2][0]);
    for (auto &pipeEnds : ids) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
    }
    return sleepers;
}
#endif

bool identifierStartsWith(const std::string &address, const char *prefix)
{
    return address.size() >= 32 && address.compare(address.size() - 32, std::strlen(prefix), prefix) == 0;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], SLEEPER) == 0)
        sleepForever();
#ifdef _WIN32
    if (argc == 2 && std::strcmp(argv[1], SLEEPING_PARENT) == 0)
        sleepWithChild();
    _setmode(_fileno(stderr), _O_BINARY); // the same bytes as elsewhere: no CR before each LF
#endif
    const std::string address = argc > 1 ? argv[1] : "";
    connectToPipe(address);
    for (int i = 1; i <= 120; ++i)
        std::fprintf(stderr, "line %d\n", i);
    std::fprintf(stderr, "stub core serving %s\r\n", address.c_str());
    std::fprintf(stderr, "arguments %d\n", argc - 1);
    std::fprintf(stderr, "bad byte \xff kept\n");
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    if (identifierStartsWith(address, "dead")) {
        std::fprintf(stderr, "leaving");
        return 3;
    }
    const Sleepers sleepers = startSleepers();
    std::fprintf(stderr, "child pid %lu grandchild pid %lu detached pid %lu\n", sleepers.child, sleepers.grandchild,
                 sleepers.detached);
    std::fflush(stderr);
    if (identifierStartsWith(address, "fade"))
        return 4;
    sleepForever();
}
