/*
 * Finds the owner of a process through its access token, and the client end of a TCP connection by
 * searching a snapshot of the IPv4 table. The matching row gives a process id, which goes through
 * accountSidOfProcess to become a SID text. An Error thrown there becomes an empty result in
 * findTcpClient, while a failure to read the table itself still reaches the caller.
 */
#include "platform/process_account.h"
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <sddl.h>

#include <vector>

namespace platform {

namespace {
// Closes the held handle at the end of the scope, so a throw between two calls leaks neither the
// process nor the token.
struct HandleGuard {
    HANDLE handle = nullptr;
    ~HandleGuard()
    {
        if (handle)
            CloseHandle(handle);
    }
};

// Call it right after the failed call, before another one replaces the thread's last error. The
// guards close their handles only after the Error has been built.
Error callError(const char *operation)
{
    const int code = static_cast<int>(GetLastError());
    return Error(operation, code, systemErrorText(code));
}
} // namespace

std::string accountSidOfProcess(std::uint32_t pid)
{
    HandleGuard process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
    if (!process.handle)
        throw callError("open process");
    HandleGuard token;
    if (!OpenProcessToken(process.handle, TOKEN_QUERY, &token.handle)) {
        token.handle = nullptr;
        throw callError("open process token");
    }
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it is made for the size it writes.
    GetTokenInformation(token.handle, TokenUser, nullptr, 0, &size);
    if (size == 0)
        throw callError("size token user");
    // Whole 64-bit words align the buffer for TOKEN_USER, which holds a pointer: 44 bytes take (44
    // + 7) / 8 = 6 words. User.Sid points into this same buffer, so it must live until the SID is
    // converted.
    std::vector<std::uint64_t> buffer((size + 7) / 8, 0);
    if (!GetTokenInformation(token.handle, TokenUser, buffer.data(), size, &size))
        throw callError("read token user");
    const auto *user = reinterpret_cast<const TOKEN_USER *>(buffer.data());
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text))
        throw callError("format SID");
    std::string sid = toUtf8(text);
    LocalFree(text);
    return sid;
}

std::optional<TcpClient> findTcpClient(Ipv4Endpoint local, Ipv4Endpoint remote, bool withProcesses)
{
    std::vector<std::uint32_t> buffer;
    DWORD size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The first pass has no buffer and learns the size, which leaves up to four tries with one. A
    // reported need of 10000 bytes becomes 10000 + 5000 + 4096 = 19096, held in 4774 words.
    for (int call = 0; call < 5; ++call) {
        result = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET,
                                     TCP_TABLE_OWNER_PID_ALL, 0);
        if (result != ERROR_INSUFFICIENT_BUFFER)
            break;
        // On a busy machine the table grows between two calls: leave room for
        // the connections made meanwhile, so the next call fits.
        size += size / 2 + 4096;
        buffer.assign((size + 3) / 4, 0);
    }
    if (result == ERROR_INSUFFICIENT_BUFFER)
        throw Error("read TCP table", static_cast<int>(result), "the TCP table kept growing");
    if (result != NO_ERROR)
        throw Error("read TCP table", static_cast<int>(result), systemErrorText(static_cast<int>(result)));
    if (buffer.empty())
        return std::nullopt;
    const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        // Addresses and ports are in network byte order, and a port fills only the low 16 bits of
        // its DWORD, hence the cast before ntohs.
        const MIB_TCPROW_OWNER_PID &row = table->table[i];
        // The client's end: its local end is our remote end and the other way round.
        if (ntohl(row.dwLocalAddr) != remote.address || ntohs(static_cast<u_short>(row.dwLocalPort)) != remote.port ||
            ntohl(row.dwRemoteAddr) != local.address || ntohs(static_cast<u_short>(row.dwRemotePort)) != local.port)
            continue;
        // Id 0 means that no process owns the row any more, as in TIME_WAIT, so there is no
        // account to look up.
        if (row.dwOwningPid == 0)
            return std::nullopt;
        TcpClient client;
        try {
            client.accountSid = accountSidOfProcess(row.dwOwningPid);
        } catch (const Error &) {
            return std::nullopt;
        }
        client.processIds.push_back(row.dwOwningPid);
        (void)withProcesses;
        return client;
    }
    return std::nullopt;
}

} // namespace platform
