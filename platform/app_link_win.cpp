/*
 * Passes link messages between processes of one user over a named pipe. The sending side opens the
 * pipe, checks that the server process has the caller's SID and writes the encoded message in one
 * call. The server side runs one thread that accepts one client at a time, checks it the same way,
 * gathers bytes until the client closes and hands them to deliver. The thread uses the security
 * descriptor, stop event and pipe of Impl, so the constructor sets these up before starting it,
 * and the destructor signals stop and joins.
 */
#include "platform/app_link.h"

#include "platform/error.h"
#include "platform/process_account.h"
#include "platform/utf16_win.h"

#include <windows.h>
#include <sddl.h>

#include <thread>

namespace platform {

namespace {

// Bounds a client's wait for a busy pipe and each single read on the server, so a message sent in
// several pieces may take longer in total.
constexpr DWORD kReadTimeoutMs = 2000;

// Owns one handle. File and pipe calls fail with INVALID_HANDLE_VALUE but CreateEventW fails with
// null; both are stored as null, so one test covers them.
struct HandleGuard {
    HANDLE handle = nullptr;
    HandleGuard() = default;
    explicit HandleGuard(HANDLE h) : handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~HandleGuard() { reset(); }
    HandleGuard(const HandleGuard &) = delete;
    HandleGuard &operator=(const HandleGuard &) = delete;
    void reset(HANDLE h = nullptr)
    {
        if (handle)
            CloseHandle(handle);
        handle = h == INVALID_HANDLE_VALUE ? nullptr : h;
    }
};

std::string ownSid()
{
    return accountSidOfProcess(GetCurrentProcessId());
}

// Whether the process at the other end of `pipe` runs as this user.
bool peerIsThisUser(HANDLE pipe, BOOL (*peerProcessId)(HANDLE, PULONG))
{
    ULONG pid = 0;
    if (!peerProcessId(pipe, &pid))
        return false;
    // An Error while looking up either SID counts as a different user, so a peer that cannot be
    // identified is turned away.
    try {
        return sameSid(accountSidOfProcess(pid), ownSid());
    } catch (const Error &) {
        return false;
    }
}

// A pipe to a server of this user, or none.
HANDLE connectToServer(const std::string &address)
{
    const std::wstring name = toWide(address);
    auto open = [&name] {
        // The identification level lets the server learn who the client is but not act with the
        // client's rights.
        return CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    };
    HandleGuard pipe(open());
    // The one instance serves another launch: wait for it once.
    if (!pipe.handle && GetLastError() == ERROR_PIPE_BUSY && WaitNamedPipeW(name.c_str(), kReadTimeoutMs))
        pipe.reset(open());
    if (!pipe.handle || !peerIsThisUser(pipe.handle, GetNamedPipeServerProcessId))
        return nullptr;
    // Taken out of the guard so that its destructor does not close the handle; the caller now owns
    // it.
    HANDLE result = pipe.handle;
    pipe.handle = nullptr;
    return result;
}

} // namespace

std::string appLinkAddress()
{
    return "\\\\.\\pipe\\VelnorVPN.links." + ownSid();
}

bool appLinkServerRunning(const std::string &address)
{
    // The probe is a real connection closed without writing, so the server may see it as a client
    // that sent nothing.
    HandleGuard pipe(connectToServer(address));
    return pipe.handle != nullptr;
}

bool sendAppLinkMessage(const std::string &address, const AppLinkMessage &message)
{
    HandleGuard pipe(connectToServer(address));
    if (!pipe.handle)
        return false;
    const std::string bytes = encodeAppLinkMessage(message);
    DWORD written = 0;
    // A short write counts as failure. The guard closes the pipe on return, and that close marks
    // the end of the message for the server.
    return WriteFile(pipe.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

struct AppLinkServer::Impl {
    std::string address;
    std::wstring pipeName;
    MessageHandler onMessage;
    RefusalHandler onRefused;
    PSECURITY_DESCRIPTOR security = nullptr;
    HandleGuard stop;
    HandleGuard pipe;
    std::thread thread;

    ~Impl()
    {
        if (security)
            LocalFree(security);
    }

    void refuse(const std::string &reason)
    {
        if (onRefused)
            onRefused(reason);
    }

    // A new instance of the pipe: only this user may open it, never from another machine.
    HANDLE createInstance(bool first)
    {
        // With the first-instance flag creation fails if the name already exists, so a second
        // server on the same address throws in the constructor instead of sharing the pipe.
        SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
        return CreateNamedPipeW(pipeName.c_str(),
                                PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                static_cast<DWORD>(kAppLinkMaxBytes), 0, &attributes);
    }

    // Waits for the overlapped operation; false when stopped or timed out (it is then cancelled).
    bool wait(OVERLAPPED &overlapped, DWORD timeout, DWORD &transferred)
    {
        // When both events are set the lower index is reported, so a finished operation wins over
        // a stop.
        HANDLE events[2] = {overlapped.hEvent, stop.handle};
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, timeout);
        if (which != WAIT_OBJECT_0) {
            CancelIoEx(pipe.handle, &overlapped);
            // Blocks until the cancelled operation has really ended: the OVERLAPPED and the read
            // buffer live on the callers' stacks, and the system could otherwise still write to
            // them after they are gone.
            GetOverlappedResult(pipe.handle, &overlapped, &transferred, TRUE);
            return false;
        }
        return GetOverlappedResult(pipe.handle, &overlapped, &transferred, FALSE) != 0;
    }

    bool stopped() { return WaitForSingleObject(stop.handle, 0) == WAIT_OBJECT_0; }

    void serve(HANDLE event)
    {
        if (!peerIsThisUser(pipe.handle, GetNamedPipeClientProcessId)) {
            refuse("a process of another user");
            return;
        }
        std::string bytes;
        char buffer[4096];
        // The limit is tested before each read, so bytes can end up to 4096 over it; an oversized
        // message therefore reaches deliver longer than the limit, not cut down to it.
        while (bytes.size() <= kAppLinkMaxBytes) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = event;
            ResetEvent(event);
            DWORD got = 0;
            if (!ReadFile(pipe.handle, buffer, sizeof buffer, &got, &overlapped)) {
                const DWORD error = GetLastError();
                // The client has closed its end, which is the normal end of a message.
                if (error == ERROR_BROKEN_PIPE)
                    break;
                if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) {
                    refuse("read failed: " + systemErrorText(static_cast<int>(error)));
                    return;
                }
                if (error == ERROR_IO_PENDING && !wait(overlapped, kReadTimeoutMs, got)) {
                    // Relies on GetOverlappedResult being the last call in wait, so the error read
                    // here is that of the finished read; a client that closed meanwhile has
                    // completed its message.
                    if (GetLastError() == ERROR_BROKEN_PIPE)
                        break;
                    // A stop also makes wait return false, and that is not reported as a refusal.
                    if (!stopped())
                        refuse("no complete message in time");
                    return;
                }
            }
            if (got == 0)
                break;
            bytes.append(buffer, got);
        }
        deliver(bytes, onMessage, onRefused);
    }

    void run()
    {
        HandleGuard event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event.handle)
            return;
        for (;;) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = event.handle;
            ResetEvent(event.handle);
            bool connected = ConnectNamedPipe(pipe.handle, &overlapped) != 0;
            if (!connected) {
                const DWORD error = GetLastError();
                // The client opened the pipe before this call. Nothing is pending then and the
                // event will not be set, so waiting would hang until stop.
                if (error == ERROR_PIPE_CONNECTED) {
                    connected = true;
                } else if (error == ERROR_IO_PENDING) {
                    DWORD ignored = 0;
                    connected = wait(overlapped, INFINITE, ignored);
                }
            }
            if (stopped())
                return;
            if (connected)
                serve(event.handle);
            // Needed after each round, failed ones included, before the same instance can accept
            // another client.
            DisconnectNamedPipe(pipe.handle);
            if (stopped())
                return;
        }
    }
};

AppLinkServer::AppLinkServer(std::string address, MessageHandler onMessage, RefusalHandler onRefused)
    : _impl(std::make_unique<Impl>())
{
    _impl->address = std::move(address);
    _impl->pipeName = toWide(_impl->address);
    _impl->onMessage = std::move(onMessage);
    _impl->onRefused = std::move(onRefused);
    // Protected DACL: full access for this user only.
    const std::wstring descriptor = L"D:P(A;;GA;;;" + toWide(ownSid()) + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1, &_impl->security,
                                                              nullptr))
        throw lastError("listen for links", "security descriptor");
    // Manual reset: once set it stays set, so wait and each later stopped() call see the same
    // stop.
    _impl->stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!_impl->stop.handle)
        throw lastError("listen for links", "stop event");
    _impl->pipe.reset(_impl->createInstance(true));
    if (!_impl->pipe.handle)
        throw lastError("listen for links", _impl->address);
    _impl->thread = std::thread([impl = _impl.get()] { impl->run(); });
}

// The event wakes the thread from a pending connect or read. The join must come before Impl is
// destroyed, because the thread works through a raw pointer to it.
AppLinkServer::~AppLinkServer()
{
    SetEvent(_impl->stop.handle);
    if (_impl->thread.joinable())
        _impl->thread.join();
}

} // namespace platform
