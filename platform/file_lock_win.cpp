/*
 * Claims a file with LockFileEx and ties the claim to an open handle. A successful attempt hands
 * the handle to the object, moves pass it on, and release() or the destructor unlocks and closes
 * it.
 */
#include "platform/file_lock.h"
#include "platform/error.h"

#include <windows.h>

namespace platform {

std::optional<FileLock> FileLock::tryAcquire(const std::filesystem::path &path)
{
    // Full sharing lets a second claimant open the file too, so that contention shows up at
    // LockFileEx as "held" and not here as a sharing error.
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw lastFileError("open lock file", path);
    // Zeroed, it gives offset 0 as the start of the locked range.
    OVERLAPPED overlapped = {};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &overlapped)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            return std::nullopt;
        // CloseHandle may have changed the last error, which lastFileError() reads.
        SetLastError(code);
        throw lastFileError("lock file", path);
    }
    return FileLock(file);
}

FileLock::FileLock(FileLock &&other) noexcept : _handle(other._handle) { other._handle = invalidHandle; }

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        release();
        _handle = other._handle;
        other._handle = invalidHandle;
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() noexcept
{
    if (_handle == invalidHandle)
        return;
    OVERLAPPED overlapped = {};
    // The range must be the same as the one locked in tryAcquire().
    UnlockFileEx(_handle, 0, MAXDWORD, MAXDWORD, &overlapped);
    CloseHandle(_handle);
    _handle = invalidHandle;
}

} // namespace platform
