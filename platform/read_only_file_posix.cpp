/*
 * Wraps a file descriptor that one object owns at a time. A move or a close leaves -1 behind, and
 * close acts only on values of 0 or more, so it can be repeated and the destructor may follow it.
 */
#include "platform/read_only_file.h"
#include "platform/error.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {

ReadOnlyFile ReadOnlyFile::open(const std::filesystem::path &path)
{
    // O_CLOEXEC keeps the descriptor from passing to a program started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw lastError("open file", path.string());
    return ReadOnlyFile(fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile &&other) noexcept : _handle(std::exchange(other._handle, -1)) {}

ReadOnlyFile &ReadOnlyFile::operator=(ReadOnlyFile &&other) noexcept
{
    if (this != &other) {
        close();
        _handle = std::exchange(other._handle, -1);
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

void ReadOnlyFile::close() noexcept
{
    if (_handle >= 0)
        ::close(std::exchange(_handle, -1));
}

std::size_t ReadOnlyFile::read(void *buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(_handle, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        // EINTR means that a signal came before any data was read, so the same read is simply
        // tried again.
        if (errno != EINTR)
            throw lastError("read file");
    }
}

} // namespace platform
