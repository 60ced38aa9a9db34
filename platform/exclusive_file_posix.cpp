/*
 * POSIX side of a newly created file that one object owns through its descriptor. Creation yields
 * the owning object, writes and the flush work on its descriptor, and closing or moving leaves
 * invalidHandle behind so that the descriptor is closed once. The path is kept only to name the
 * file in errors.
 */
#include "platform/exclusive_file.h"
#include "platform/error.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {

ExclusiveFile ExclusiveFile::create(const std::filesystem::path &path)
{
    // O_EXCL with O_CREAT fails on an existing path and never follows a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw lastFileError("create file", path);
    return ExclusiveFile(fd, path);
}

ExclusiveFile::ExclusiveFile(ExclusiveFile &&other) noexcept
    : _handle(std::exchange(other._handle, invalidHandle)), _path(std::move(other._path))
{
}

ExclusiveFile &ExclusiveFile::operator=(ExclusiveFile &&other) noexcept
{
    if (this != &other) {
        // The file held so far is closed before its descriptor is replaced, or it would leak; a
        // failure here goes unreported.
        if (_handle != invalidHandle)
            ::close(_handle);
        _handle = std::exchange(other._handle, invalidHandle);
        _path = std::move(other._path);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile()
{
    if (_handle != invalidHandle)
        ::close(_handle);
}

void ExclusiveFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(_handle, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            throw lastFileError("write file", _path);
        }
        // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round sends the
        // remaining 6.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void ExclusiveFile::flushToDisk()
{
    if (::fsync(_handle) != 0)
        throw lastFileError("flush file", _path);
}

void ExclusiveFile::close()
{
    // The handle is cleared before closing, so that the destructor does not close the number again
    // after a throw, when it may already belong to another file. A second close() does nothing.
    const int fd = std::exchange(_handle, invalidHandle);
    if (fd != invalidHandle && ::close(fd) != 0)
        throw lastFileError("close file", _path);
}

} // namespace platform
