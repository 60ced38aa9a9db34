#include "platform/pipe_server.h"
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <windows.h>

namespace platform {

std::vector<std::uint32_t> pipeServerProcessIds(std::string_view pipeAddress)
{
    const std::wstring path = toWide(pipeAddress);
    // The server's instance may be taken for a moment (a client that left
    // and has not been let go yet): wait for it, a few seconds at most.
    const ULONGLONG deadline = GetTickCount64() + 5000;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        // A privileged caller lets the server learn who it is, never act as it.
        pipe = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;
        DWORD code = GetLastError();
        const ULONGLONG now = GetTickCount64();
        if (code == ERROR_PIPE_BUSY && now < deadline) {
            if (WaitNamedPipeW(path.c_str(), static_cast<DWORD>(deadline - now)))
                continue;
            code = GetLastError();
            if (code == ERROR_SEM_TIMEOUT)
                code = ERROR_PIPE_BUSY;
        }
        if (code == ERROR_FILE_NOT_FOUND)
            return {};
        throw Error("open pipe", static_cast<int>(code), systemErrorText(static_cast<int>(code)));
    }
    ULONG pid = 0;
    const BOOL ok = GetNamedPipeServerProcessId(pipe, &pid);
    const DWORD code = GetLastError();
    CloseHandle(pipe);
    if (!ok)
        throw Error("read pipe server process", static_cast<int>(code), systemErrorText(static_cast<int>(code)));
    return {static_cast<std::uint32_t>(pid)};
}

std::optional<std::uint32_t> tcpClientPipeServer(Ipv4Endpoint local, Ipv4Endpoint remote,
                                                 std::string_view pipeAddress, std::optional<std::uint32_t>)
{
    const auto client = findTcpClient(local, remote, true);
    if (!client)
        return std::nullopt;
    for (std::uint32_t server : pipeServerProcessIds(pipeAddress)) {
        for (std::uint32_t pid : client->processIds) {
            if (pid == server)
                return pid;
        }
    }
    return std::nullopt;
}

} // namespace platform
