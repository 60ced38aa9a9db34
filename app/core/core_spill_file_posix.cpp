#include "core/core_spill_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxSpillFileSize = 1LL << 30;

std::runtime_error openError(const char *what)
{
    return std::runtime_error(std::string("Unable to read spill file: ") + what + ": " + std::strerror(errno));
}

} // namespace

QByteArray readSpillFileBytes(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw openError("open");
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const auto error = openError("stat");
        ::close(fd);
        throw error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("Unable to read spill file: not a regular file");
    }
    if (st.st_size > kMaxSpillFileSize) {
        ::close(fd);
        throw std::runtime_error("Unable to read spill file: file too large");
    }
    QByteArray data;
    data.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const auto error = openError("read");
            ::close(fd);
            throw error;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        if (data.size() > kMaxSpillFileSize) {
            ::close(fd);
            throw std::runtime_error("Unable to read spill file: file too large");
        }
    }
    ::close(fd);
    return data;
}

void removeSpillFile(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}
