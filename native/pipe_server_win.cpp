#include "native/pipe_server.h"

#include "native/pipe_framing.h"
#include "native/pipe_path.h"

#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace velnor::native {

namespace {

std::runtime_error systemError(const char *what, DWORD code = GetLastError())
{
    return std::runtime_error(std::string(what) + ": system error " + std::to_string(code));
}

// String form of the current user's SID.
std::wstring currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw systemError("open process token");
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const DWORD error = GetLastError();
        CloseHandle(token);
        throw systemError("read token user", error);
    }
    CloseHandle(token);
    const auto *user = reinterpret_cast<const TOKEN_USER *>(buffer.data());
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text))
        throw systemError("convert user SID");
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

// Full access for SYSTEM, the Administrators group and the current user; the
// DACL is protected so that nothing is inherited.
PSECURITY_DESCRIPTOR pipeSecurityDescriptor()
{
    const std::wstring sddl = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + currentUserSid() + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        throw systemError("build pipe security descriptor");
    return descriptor;
}

class Win32PipeServer final : public PipeServer {
public:
    Win32PipeServer(const std::string &pipeName, PipeServerLimits limits, PipeServerFirstListen beforeFirstListen)
        : _limits(limits), _beforeFirstListen(std::move(beforeFirstListen)), _credit(limits.unacknowledged)
    {
        if (!isValidPipeName(pipeName))
            throw std::runtime_error("invalid pipe name");
        PSECURITY_DESCRIPTOR descriptor = pipeSecurityDescriptor();
        SECURITY_ATTRIBUTES attributes {sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
        _pipe = CreateNamedPipeW(widen(pipeName).c_str(),
                                 PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 64 * 1024, 64 * 1024, 0, &attributes);
        const DWORD error = GetLastError();
        LocalFree(descriptor);
        if (_pipe == INVALID_HANDLE_VALUE)
            throw systemError(error == ERROR_ACCESS_DENIED ? "pipe is already in use" : "create pipe", error);
        _wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        _connectOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        _readOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        _writeOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        _thread = std::thread([this] { run(); });
    }

    ~Win32PipeServer() override { stop(); }

    void setSink(Sink sink) override { _events.setSink(std::move(sink)); }

    size_t send(uint64_t connection, const PipeMessage *messages, size_t count) override
    {
        size_t taken = 0;
        {
            std::lock_guard lock(_mutex);
            if (_stopping)
                throw std::runtime_error("pipe server is stopped");
            if (!_connected || connection != _connection)
                throw PipeClientGone("the client has gone");
            // With nothing queued or in flight the first frames go out at
            // once from this thread, in one write; the I/O thread hears of it
            // only when the pipe does not take them at once. A write in
            // flight cannot be withdrawn, so it holds only a share of them.
            if (!_writePending && _out.empty()) {
                _writing.clear();
                while (taken < count && (taken == 0 || _writing.size() + 4 + messages[taken].payload.size() <= kWriteChunk)) {
                    appendFrame(_writing, messages[taken].payload);
                    ++taken;
                }
                const bool whole = writeNow();
                queue(messages, count, taken);
                if (whole && _out.empty())
                    return taken;
            } else {
                queue(messages, count, taken);
            }
        }
        SetEvent(_wake);
        return taken;
    }

    void withdraw(const uint64_t *tags, size_t count) override
    {
        std::lock_guard lock(_mutex);
        _out.withdraw(tags, count);
    }

    bool isConnected(uint64_t connection) override
    {
        std::lock_guard lock(_mutex);
        return _connected && connection == _connection;
    }

    void dropClient(uint64_t connection) override
    {
        {
            std::lock_guard lock(_mutex);
            if (!_connected || connection != _connection)
                return;
            _dropRequested = connection;
        }
        SetEvent(_wake);
    }

    void acknowledge(size_t bytes) override
    {
        if (_credit.acknowledged(bytes))
            SetEvent(_wake);
    }

    void stop() override
    {
        {
            std::lock_guard lock(_mutex);
            if (_stopping)
                return;
            _stopping = true;
        }
        SetEvent(_wake);
        if (_thread.joinable())
            _thread.join();
        CloseHandle(_pipe);
        CloseHandle(_wake);
        CloseHandle(_connectOv.hEvent);
        CloseHandle(_readOv.hEvent);
        CloseHandle(_writeOv.hEvent);
    }

private:
    // The most that one write in flight takes from the queue (unless one
    // frame is larger).
    static constexpr size_t kWriteChunk = 64 * 1024;

    void emit(PipeServerEvent event) { _events.emit(std::move(event)); }

    // Queues messages from `taken` on as far as the queue's limit admits them
    // (under _mutex).
    void queue(const PipeMessage *messages, size_t count, size_t &taken)
    {
        const size_t inFlight = _writePending ? _writing.size() : 0;
        while (taken < count && _out.admits(messages[taken].payload.size(), _limits.queued, inFlight)) {
            _out.push(messages[taken].tag, messages[taken].payload);
            ++taken;
        }
    }

    void cancelAndWait(OVERLAPPED &overlapped, bool &pending)
    {
        if (!pending)
            return;
        CancelIoEx(_pipe, &overlapped);
        DWORD ignored = 0;
        GetOverlappedResult(_pipe, &overlapped, &ignored, TRUE);
        pending = false;
    }

    // Starts waiting for the next client. A client that opened the instance
    // and closed it again before the wait began leaves it connected to nobody
    // (ERROR_NO_DATA): the instance is let go of that client and the wait
    // starts again, at the first wait and at every later one. Returns false
    // on a failure that ends the server.
    bool listen()
    {
        for (;;) {
            ResetEvent(_connectOv.hEvent);
            if (ConnectNamedPipe(_pipe, &_connectOv)) {
                SetEvent(_connectOv.hEvent);
                _connectPending = true;
                return true;
            }
            DWORD error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                _connectPending = true;
                return true;
            }
            if (error == ERROR_PIPE_CONNECTED) {
                onConnected();
                return true;
            }
            if (error == ERROR_NO_DATA) {
                if (DisconnectNamedPipe(_pipe))
                    continue;
                error = GetLastError();
            }
            _ended = true;
            emit({PipeServerEvent::Kind::failed, 0, std::nullopt, {}, "listen: system error " + std::to_string(error)});
            return false;
        }
    }

    void onConnected()
    {
        ULONG pid = 0;
        const bool known = GetNamedPipeClientProcessId(_pipe, &pid) && pid != 0;
        uint64_t connection;
        {
            std::lock_guard lock(_mutex);
            _connected = true;
            connection = ++_connection;
        }
        emit({PipeServerEvent::Kind::connected, connection, known ? std::optional<uint32_t>(pid) : std::nullopt, {}, {}});
        startRead();
    }

    // Reads while the receiver's credit lasts; the read that finds it spent
    // is started again when an acknowledgement restores it.
    void startRead()
    {
        while (_connected && !_readPending && _credit.open()) {
            ResetEvent(_readOv.hEvent);
            if (ReadFile(_pipe, _readBuffer, sizeof(_readBuffer), nullptr, &_readOv)) {
                DWORD n = 0;
                GetOverlappedResult(_pipe, &_readOv, &n, FALSE);
                if (!consume(n))
                    return;
                continue;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                _readPending = true;
                return;
            }
            disconnect(error == ERROR_BROKEN_PIPE ? std::nullopt
                                                  : std::optional<std::string>("read: system error " + std::to_string(error)));
            return;
        }
    }

    // Returns false when the client was disconnected.
    bool consume(DWORD n)
    {
        if (n == 0) {
            disconnect(std::nullopt);
            return false;
        }
        if (!_decoder.feed(_readBuffer, n)) {
            disconnect(std::string("message too large"));
            return false;
        }
        while (auto frame = _decoder.next()) {
            _credit.reported(frame->size() - kMessageReportRoom);
            emit({PipeServerEvent::Kind::message, _connection, std::nullopt, std::move(*frame), {}, kMessageReportRoom});
        }
        return true;
    }

    // Starts writing _writing (under _mutex). True when the pipe took all of
    // it at once; otherwise the write is in flight (_writePending), or what
    // is left, after a failure that the I/O thread then meets, waits in _out.
    bool writeNow()
    {
        ResetEvent(_writeOv.hEvent);
        if (WriteFile(_pipe, _writing.data(), static_cast<DWORD>(_writing.size()), nullptr, &_writeOv)) {
            DWORD n = 0;
            GetOverlappedResult(_pipe, &_writeOv, &n, FALSE);
            _writing.erase(0, n);
            if (_writing.empty())
                return true;
        } else if (GetLastError() == ERROR_IO_PENDING) {
            _writePending = true;
            return false;
        }
        _out.pushStarted(_writing);
        _writing.clear();
        return false;
    }

    // On the I/O thread: writes what waits in _out. A failed write
    // disconnects the client.
    void startWrite()
    {
        {
            std::lock_guard lock(_mutex);
            if (_writePending || !_connected || _out.empty())
                return;
            _writing = _out.takeFront(kWriteChunk);
            ResetEvent(_writeOv.hEvent);
            if (WriteFile(_pipe, _writing.data(), static_cast<DWORD>(_writing.size()), nullptr, &_writeOv)
                || GetLastError() == ERROR_IO_PENDING) {
                // Finished at once or not: the event tells the loop.
                _writePending = true;
                return;
            }
        }
        disconnect("write: system error " + std::to_string(GetLastError()));
    }

    void disconnect(std::optional<std::string> error)
    {
        uint64_t connection;
        {
            // From here on no sender starts a write.
            std::lock_guard lock(_mutex);
            _connected = false;
            _out.clear();
            connection = _connection;
        }
        cancelAndWait(_readOv, _readPending);
        cancelAndWait(_writeOv, _writePending);
        DisconnectNamedPipe(_pipe);
        {
            std::lock_guard lock(_mutex);
            _writing.clear();
        }
        _decoder = FrameDecoder(kMessageReportRoom);
        emit({PipeServerEvent::Kind::disconnected, connection, std::nullopt, {}, std::move(error)});
        listen();
    }

    void run()
    {
        if (_beforeFirstListen)
            _beforeFirstListen();
        if (!listen())
            return;
        for (;;) {
            bool writePending;
            {
                std::lock_guard lock(_mutex);
                if (_stopping || _ended)
                    break;
                writePending = _writePending;
            }
            HANDLE handles[4];
            DWORD count = 0;
            handles[count++] = _wake;
            if (_connectPending)
                handles[count++] = _connectOv.hEvent;
            if (_readPending)
                handles[count++] = _readOv.hEvent;
            if (writePending)
                handles[count++] = _writeOv.hEvent;
            const DWORD which = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
            if (which == WAIT_FAILED) {
                emit({PipeServerEvent::Kind::failed, 0, std::nullopt, {}, "wait: system error " + std::to_string(GetLastError())});
                break;
            }
            const HANDLE signalled = handles[which - WAIT_OBJECT_0];
            if (signalled == _wake) {
                if (const uint64_t dropped = _dropRequested.exchange(0); dropped != 0 && _connected
                                                                         && dropped == _connection)
                    disconnect(std::string("client dropped by the server"));
                startWrite();
                startRead();
            } else if (signalled == _connectOv.hEvent) {
                _connectPending = false;
                DWORD ignored = 0;
                if (GetOverlappedResult(_pipe, &_connectOv, &ignored, FALSE) || GetLastError() == ERROR_PIPE_CONNECTED) {
                    onConnected();
                } else {
                    // The wait ended without a client: let the instance go
                    // of whatever it held and wait again.
                    DisconnectNamedPipe(_pipe);
                    listen();
                }
            } else if (signalled == _readOv.hEvent) {
                _readPending = false;
                DWORD n = 0;
                if (!GetOverlappedResult(_pipe, &_readOv, &n, FALSE)) {
                    const DWORD error = GetLastError();
                    disconnect(error == ERROR_BROKEN_PIPE ? std::nullopt
                                                          : std::optional<std::string>("read: system error " + std::to_string(error)));
                } else if (consume(n)) {
                    startRead();
                }
            } else if (signalled == _writeOv.hEvent) {
                DWORD n = 0;
                const bool written = GetOverlappedResult(_pipe, &_writeOv, &n, FALSE);
                const DWORD error = written ? ERROR_SUCCESS : GetLastError();
                {
                    std::lock_guard lock(_mutex);
                    _writePending = false;
                    // The unwritten rest goes out before what waits.
                    if (written && n < _writing.size())
                        _out.pushFrontStarted(std::string_view(_writing).substr(n));
                    _writing.clear();
                }
                if (!written)
                    disconnect("write: system error " + std::to_string(error));
                else
                    startWrite();
            }
        }
        const bool connected = _connected;
        {
            std::lock_guard lock(_mutex);
            _connected = false;
        }
        cancelAndWait(_connectOv, _connectPending);
        cancelAndWait(_readOv, _readPending);
        cancelAndWait(_writeOv, _writePending);
        if (connected)
            DisconnectNamedPipe(_pipe);
    }

    PipeServerLimits _limits;
    PipeServerFirstListen _beforeFirstListen;
    HANDLE _pipe = INVALID_HANDLE_VALUE;
    HANDLE _wake = nullptr;
    OVERLAPPED _connectOv {};
    OVERLAPPED _readOv {};
    OVERLAPPED _writeOv {};
    bool _connectPending = false;
    bool _ended = false; // a failure that ends the server was reported
    bool _readPending = false;
    bool _writePending = false; // under _mutex
    char _readBuffer[64 * 1024];
    FrameDecoder _decoder {kMessageReportRoom};
    ReportCredit _credit;
    std::thread _thread;

    // Guards _connected and _connection (for senders), _out, _writing,
    // _writePending and _stopping; senders write from their own thread while
    // nothing is queued.
    std::mutex _mutex;
    bool _connected = false;
    uint64_t _connection = 0; // of the current client, or the last one
    OutgoingFrames _out;  // frames waiting for the write in flight
    std::string _writing; // the bytes of the write in flight
    bool _stopping = false;
    std::atomic<uint64_t> _dropRequested {0};

    PipeEventQueue _events;
};

} // namespace

std::unique_ptr<PipeServer> PipeServer::bind(const std::string &pipeName, PipeServerLimits limits,
                                             PipeServerFirstListen beforeFirstListen)
{
    return std::make_unique<Win32PipeServer>(pipeName, limits, std::move(beforeFirstListen));
}

} // namespace velnor::native
