// Stand-in core for the helper's end-to-end test and the confinement tests.
// It speaks no pipe protocol: it writes lines to its error output, starts a
// child that sleeps, and waits until it is ended. An address whose identifier
// starts with "dead" makes it exit by itself with code 3 after its output.
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {
constexpr const char *SLEEPER = "--sleep";

#ifdef _WIN32
// The child: this program again, sleeping, with the error output inherited.
unsigned long startSleepingChild()
{
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return 0;
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return 0;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}
[[noreturn]] void sleepForever()
{
    for (;;)
        Sleep(INFINITE);
}
#else
unsigned long startSleepingChild()
{
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    return child > 0 ? static_cast<unsigned long>(child) : 0;
}
[[noreturn]] void sleepForever()
{
    for (;;)
        pause();
}
#endif
} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], SLEEPER) == 0)
        sleepForever();
#ifdef _WIN32
    _setmode(_fileno(stderr), _O_BINARY); // the same bytes as elsewhere: no CR before each LF
#endif
    const std::string address = argc > 1 ? argv[1] : "";
    for (int i = 1; i <= 120; ++i)
        std::fprintf(stderr, "line %d\n", i);
    std::fprintf(stderr, "stub core serving %s\r\n", address.c_str());
    std::fprintf(stderr, "arguments %d\n", argc - 1);
    std::fprintf(stderr, "bad byte \xff kept\n");
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    if (address.size() >= 32 && address.compare(address.size() - 32, 4, "dead") == 0) {
        std::fprintf(stderr, "leaving");
        return 3;
    }
    const unsigned long child = startSleepingChild();
    std::fprintf(stderr, "child pid %lu\n", child);
    std::fflush(stderr);
    sleepForever();
}
