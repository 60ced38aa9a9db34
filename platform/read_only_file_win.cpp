/*
 * Wraps a Win32 file handle with a single owner; INVALID_HANDLE_VALUE marks an object that was
 * moved from or closed, which makes a second close harmless.
 */
#include "platform/read_only_file.h"
#include "platform/error.h"

#include <windows.h>

#include <utility>

namespace platform {

ReadOnlyFile ReadOnlyFile::open(const std::filesystem::path &path)
{
    // Sharing for reading only also makes the open itself fail when someone already has the file
    // open for writing.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw lastError("open file");
    return ReadOnlyFile(handle);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile &&other) noexcept : _handle(std::exchange(other._handle, INVALID_HANDLE_VALUE)) {}

ReadOnlyFile &ReadOnlyFile::operator=(ReadOnlyFile &&other) noexcept
{
    if (this != &other) {
        close();
        _handle = std::exchange(other._handle, INVALID_HANDLE_VALUE);
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

void ReadOnlyFile::close() noexcept
{
    if (_handle != INVALID_HANDLE_VALUE && _handle != nullptr)
        CloseHandle(std::exchange(_handle, INVALID_HANDLE_VALUE));
}

std::size_t ReadOnlyFile::read(void *buffer, std::size_t size)
{
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so a larger request is cut to 0x7FFFFFFF bytes and comes back
    // short; a caller that wants more must read again until it gets 0.
    const DWORD want = size > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(size);
    if (!ReadFile(_handle, buffer, want, &got, nullptr))
        throw lastError("read file");
    return got;
}

} // namespace platform
