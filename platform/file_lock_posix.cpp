/*
 * Claims a file with flock() and ties the claim to an open descriptor. A successful attempt hands
 * the descriptor to the object, moves pass it on, and release() or the destructor unlocks and
 * closes it.
 */
#include "platform/file_lock.h"
#include "platform/error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::optional<FileLock> FileLock::tryAcquire(const std::filesystem::path &path)
{
    // The content of an existing file is left alone. O_CLOEXEC matters because a descriptor
    // inherited by a started program would share the lock and could keep it held.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw lastFileError("open lock file", path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close() may change errno.
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK)
            return std::nullopt;
        // lastFileError() reads errno, so the code of flock() is put back first.
        errno = code;
        throw lastFileError("lock file", path);
    }
    return FileLock(fd);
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
    ::flock(_handle, LOCK_UN);
    ::close(_handle);
    _handle = invalidHandle;
}

} // namespace platform
