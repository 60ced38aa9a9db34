/*
 * Windows side of a newly created file that one object owns through its handle. Creation applies
 * the access rules at the moment the file appears, writes and the flush use the handle, and
 * closing or moving leaves invalidHandle behind so that the handle is closed once. The stored path
 * only names the file in errors.
 */
#include "platform/exclusive_file.h"
#include "platform/error.h"
#include "platform/file_security_win.h"

#include <windows.h>

#include <utility>

namespace platform {

ExclusiveFile ExclusiveFile::create(const std::filesystem::path &path)
{
    // Must outlive the CreateFileW call, which reads the attributes through a pointer into this
    // object.
    UserAndSystemFileSecurity security;
    // CREATE_NEW fails on any existing entry, a reparse point included.
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
    if (file == INVALID_HANDLE_VALUE)
        throw lastFileError("create file", path);
    return ExclusiveFile(file, path);
}

ExclusiveFile::ExclusiveFile(ExclusiveFile &&other) noexcept
    : _handle(std::exchange(other._handle, invalidHandle)), _path(std::move(other._path))
{
}

ExclusiveFile &ExclusiveFile::operator=(ExclusiveFile &&other) noexcept
{
    if (this != &other) {
        // Without this the file held so far would leak; a failure to close it goes unreported.
        if (_handle != invalidHandle)
            CloseHandle(_handle);
        _handle = std::exchange(other._handle, invalidHandle);
        _path = std::move(other._path);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile()
{
    if (_handle != invalidHandle)
        CloseHandle(_handle);
}

void ExclusiveFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, while the view may be longer. Chunks of at most 1 GiB
        // keep the cast exact: 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(_handle, bytes.data(), chunk, &written, nullptr))
            throw lastFileError("write file", _path);
        bytes.remove_prefix(written);
    }
}

void ExclusiveFile::flushToDisk()
{
    if (!FlushFileBuffers(_handle))
        throw lastFileError("flush file", _path);
}

void ExclusiveFile::close()
{
    // Cleared before closing, so that a throw does not lead the destructor to close the same
    // handle again; a second close() does nothing.
    HANDLE file = std::exchange(_handle, invalidHandle);
    if (file != invalidHandle && !CloseHandle(file))
        throw lastFileError("close file", _path);
}

} // namespace platform
