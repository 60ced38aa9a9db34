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
        throw lastError("create file", path.string());
    return ExclusiveFile(fd, path);
}

ExclusiveFile::ExclusiveFile(ExclusiveFile &&other) noexcept
    : handle_(std::exchange(other.handle_, invalidHandle)), path_(std::move(other.path_))
{
}

ExclusiveFile &ExclusiveFile::operator=(ExclusiveFile &&other) noexcept
{
    if (this != &other) {
        if (handle_ != invalidHandle)
            ::close(handle_);
        handle_ = std::exchange(other.handle_, invalidHandle);
        path_ = std::move(other.path_);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile()
{
    if (handle_ != invalidHandle)
        ::close(handle_);
}

void ExclusiveFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(handle_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw lastError("write file", path_.string());
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void ExclusiveFile::flushToDisk()
{
    if (::fsync(handle_) != 0)
        throw lastError("flush file", path_.string());
}

void ExclusiveFile::close()
{
    const int fd = std::exchange(handle_, invalidHandle);
    if (fd != invalidHandle && ::close(fd) != 0)
        throw lastError("close file", path_.string());
}

} // namespace platform
