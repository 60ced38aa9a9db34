/*
 * Reads a spill file through one descriptor, so the type and size checks apply to the very file
 * that is read, and removes spill entries. Each failure closes the descriptor before throwing.
 */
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
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO without a writer from
    // blocking here before the type check refuses it.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw openError("open");
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // The error is built before close(), which may change errno.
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
    // Read straight into the result; a file that grows meanwhile is read on
    // up to the limit.
    QByteArray data;
    // The spare byte leaves room for the read that finds the end: a 100-byte file gets 101 bytes,
    // reads 100, then 0, without growing the buffer.
    data.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        // A full buffer must grow first, as a read of zero bytes would look like the end of the
        // file.
        if (filled == data.size()) {
            if (data.size() > kMaxSpillFileSize) {
                ::close(fd);
                throw std::runtime_error("Unable to read spill file: file too large");
            }
            data.resize(data.size() + 64 * 1024);
        }
        const ssize_t n = ::read(fd, data.data() + filled, static_cast<size_t>(data.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const auto error = openError("read");
            ::close(fd);
            throw error;
        }
        if (n == 0)
            break;
        filled += n;
    }
    data.truncate(filled);
    ::close(fd);
    return data;
}

void removeSpillFile(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}
