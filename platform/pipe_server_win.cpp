#include "platform/pipe_server.h"
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <windows.h>

namespace platform {

std::vector<std::uint32_t> pipeServerProcessIds(std::string_view pipeAddress)
{
    const std::wstring path = toWide(pipeAddress);
    HANDLE pipe = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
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
