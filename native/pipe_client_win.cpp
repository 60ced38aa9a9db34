/*
 * Runs the connection on a named pipe opened for overlapped I/O, so that a read and a write can be
 * pending on one handle at once. readSome and write each start an operation and let finish wait
 * for it; a broken pipe or a cancelled operation comes back as 0 bytes. readSome passes that 0 on
 * as the end, while write throws.
 */
#include "native/pipe_client.h"

#include "native/pipe_path.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace velnor::native {

namespace {

std::runtime_error systemError(const char *what, DWORD code)
{
    return std::runtime_error(std::string(what) + ": system error " + std::to_string(code));
}

// Runs one overlapped read or write to its end.
DWORD finish(HANDLE pipe, OVERLAPPED &overlapped, BOOL started, const char *what)
{
    DWORD transferred = 0;
    if (!started) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_OPERATION_ABORTED)
            return 0;
        // ERROR_IO_PENDING is the normal case of an operation still running, which the call below
        // waits for.
        if (error != ERROR_IO_PENDING)
            throw systemError(what, error);
    }
    // TRUE blocks until the operation has ended, so the caller's OVERLAPPED and buffer outlive the
    // system's use of them.
    if (!GetOverlappedResult(pipe, &overlapped, &transferred, TRUE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_OPERATION_ABORTED)
            return 0;
        throw systemError(what, error);
    }
    return transferred;
}

} // namespace

struct PipeClient::Impl {
    HANDLE pipe = INVALID_HANDLE_VALUE;
};

PipeClient::PipeClient() : _impl(std::make_unique<Impl>()) {}

PipeClient::~PipeClient()
{
    if (_impl->pipe != INVALID_HANDLE_VALUE)
        CloseHandle(_impl->pipe);
}

void PipeClient::connect(std::string_view pipeName)
{
    if (!isValidPipeName(pipeName))
        throw std::runtime_error("invalid pipe name");
    // Identification level only: the server may learn who we are but never act as us.
    const std::wstring name = widen(pipeName);
    // The server's one instance is busy while it turns from one client to
    // the next: wait for it, a few seconds at most.
    const ULONGLONG deadline = GetTickCount64() + 5000;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        // SECURITY_IDENTIFICATION counts only together with SECURITY_SQOS_PRESENT.
        pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = GetLastError();
        const ULONGLONG now = GetTickCount64();
        // Past this test at least 1 ms remains; a wait of 0 would mean the pipe's default timeout.
        if (error != ERROR_PIPE_BUSY || now >= deadline)
            throw systemError("connect", error);
        // The wait reserves nothing, as another client may take the instance first, so its result
        // is ignored and the open is tried again.
        WaitNamedPipeW(name.c_str(), static_cast<DWORD>(deadline - now));
    }
    _impl->pipe = pipe;
}

void PipeClient::write(std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED overlapped {};
        // Each operation has its own event: waiting on the shared handle could mistake a read that
        // ends on another thread for this write.
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // At most 1 MiB per call, so 2.5 MiB goes out in at least three rounds.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        const BOOL started = WriteFile(_impl->pipe, bytes.data() + done, chunk, nullptr, &overlapped);
        DWORD written = 0;
        try {
            written = finish(_impl->pipe, overlapped, started, "write");
        } catch (...) {
            CloseHandle(overlapped.hEvent);
            throw;
        }
        CloseHandle(overlapped.hEvent);
        // Without this throw, a closed pipe would leave done unchanged and the loop would never
        // end.
        if (written == 0)
            throw std::runtime_error("write: pipe closed");
        done += written;
    }
}

size_t PipeClient::readSome(char *buffer, size_t capacity)
{
    OVERLAPPED overlapped {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(capacity, 1u << 20));
    const BOOL started = ReadFile(_impl->pipe, buffer, wanted, nullptr, &overlapped);
    DWORD read = 0;
    try {
        read = finish(_impl->pipe, overlapped, started, "read");
    } catch (...) {
        CloseHandle(overlapped.hEvent);
        throw;
    }
    CloseHandle(overlapped.hEvent);
    return read;
}

void PipeClient::shutdown()
{
    // The null argument cancels pending operations of every thread in this process; a blocked read
    // then ends with ERROR_OPERATION_ABORTED, which finish turns into 0.
    if (_impl->pipe != INVALID_HANDLE_VALUE)
        CancelIoEx(_impl->pipe, nullptr);
}

} // namespace velnor::native
