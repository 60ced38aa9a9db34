/*
 * Reads a spill file through one handle after checking that handle's attributes and size, and
 * deletes spill entries. Each failure after the open closes the handle before throwing.
 */
#include "core/core_spill_file.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace {

// 1 GiB, or 1,073,741,824 bytes; a file of exactly this size is still accepted.
constexpr qint64 kMaxSpillFileSize = 1LL << 30;

std::runtime_error readError(const char *what)
{
    return std::runtime_error(std::string("Unable to read spill file: ") + what + ": system error "
                              + std::to_string(GetLastError()));
}

} // namespace

QByteArray readSpillFileBytes(const QString &path)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target;
    // such an entry is then refused below.
    HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw readError("open");
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(file, &info)) {
        // The error text is built before CloseHandle, which may change the last error code.
        const auto error = readError("stat");
        CloseHandle(file);
        throw error;
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        CloseHandle(file);
        throw std::runtime_error("Unable to read spill file: not a regular file");
    }
    // The size comes in two 32-bit halves, and the high one is widened before the shift so that no
    // bits are lost: high 1 and low 5 give 4,294,967,301.
    const qint64 size = (static_cast<qint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > kMaxSpillFileSize) {
        CloseHandle(file);
        throw std::runtime_error("Unable to read spill file: file too large");
    }
    QByteArray data;
    // The reported size only reserves memory; the result's length comes from the bytes read.
    data.reserve(static_cast<qsizetype>(size));
    char buffer[64 * 1024];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof(buffer), &n, nullptr)) {
            const auto error = readError("read");
            CloseHandle(file);
            throw error;
        }
        // A successful read of zero bytes marks the end of the file.
        if (n == 0)
            break;
        data.append(buffer, static_cast<qsizetype>(n));
        // The limit is applied again to the bytes really read, whatever size was reported at the
        // start.
        if (data.size() > kMaxSpillFileSize) {
            CloseHandle(file);
            throw std::runtime_error("Unable to read spill file: file too large");
        }
    }
    CloseHandle(file);
    return data;
}

void removeSpillFile(const QString &path)
{
    DeleteFileW(reinterpret_cast<LPCWSTR>(path.utf16()));
}
